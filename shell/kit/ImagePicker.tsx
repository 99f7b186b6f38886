import { UserRound } from "lucide-react";
import type { ChangeEvent, ReactNode } from "react";
import { Button } from "./Button";
import { FieldGroup } from "./Field";

export type ImagePickerProps = {
  label: string;
  // The image as a data URL, "" when there is none.
  image: string;
  imageAlt: string;
  // Shown without an image; a person's silhouette unless said otherwise.
  fallback?: ReactNode;
  // The chooser's content: its icon and text.
  choose: ReactNode;
  inputName?: string;
  hint?: ReactNode;
  className?: string;
  previewClassName?: string;
  // Turns the picked file into the stored data URL (the screen says how it is compressed).
  compress: (file: File) => Promise<string>;
  onChange: (image: string) => void;
  onError: (error: unknown) => void;
};

const acceptedImages = "image/png,image/jpeg,image/webp";
const photoHint = "PNG, JPEG ou WebP (source 8 Mo maximum), automatiquement redimensionnée et compressée autour de 10 Ko.";

// A photo or logo: its preview, a chooser that turns the picked file into the image, and "Retirer".
export function ImagePicker({
  label,
  image,
  imageAlt,
  fallback = <UserRound aria-hidden="true" />,
  choose,
  inputName = "photo",
  hint = photoHint,
  className,
  previewClassName,
  compress,
  onChange,
  onError,
}: ImagePickerProps) {
  const pick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      onChange(await compress(file));
    } catch (error) {
      onError(error);
    }
  };
  return (
    <FieldGroup label={label} hint={hint} className={className}>
      <div className="image-picker-row">
        <div className={previewClassName ? "photo-preview " + previewClassName : "photo-preview"}>
          {image ? <img src={image} alt={imageAlt} /> : fallback}
        </div>
        <div className="image-picker-actions">
          <label className="button secondary image-file-button">
            {choose}
            <input type="file" name={inputName} accept={acceptedImages} onChange={(event) => void pick(event)} />
          </label>
          {image ? (
            <Button type="button" variant="danger-ghost" onClick={() => onChange("")}>
              Retirer
            </Button>
          ) : null}
        </div>
      </div>
    </FieldGroup>
  );
}
