import { ImagePlus, Pencil, Trash2, UserRound } from "lucide-react";
import { useRef } from "react";
import { Button, LazyPhoto, type PhotoCache } from "../../../shell/kit";

export const photoFileTypes = "image/png,image/jpeg,image/webp";

export type PhotoCardItem = {
  full_name?: string | null;
  last_name?: string | null;
  first_name?: string | null;
  photo_data?: string | null;
};

// A card whose row does not carry its photo: the photo comes from the cache once the card is in view.
export type LazyCardPhoto = { photos: PhotoCache; id: number; hasPhoto: boolean | number | null | undefined };

export type PersonPhotoCardProps = {
  item: PhotoCardItem;
  subtitle: string;
  canEdit: boolean;
  onPhoto: (file: File | null) => void;
  onEdit?: () => void;
  onDelete?: () => void;
  lazyPhoto?: LazyCardPhoto;
};

export function shownName(item: PhotoCardItem): string {
  return item.full_name || [item.last_name ?? "", item.first_name ?? ""].join(" ").trim();
}

// One person of the gallery: the picture, the name and what the person is, and the card's actions.
// Each card lies on a layer of its own: a card whose contents change is painted again alone, not
// with the soft shadows of the cards around it (about 20 ms a search on the processor).
export function PersonPhotoCard({ item, subtitle, canEdit, onPhoto, onEdit, onDelete, lazyPhoto }: PersonPhotoCardProps) {
  const picker = useRef<HTMLInputElement>(null);
  const name = shownName(item);
  return (
    <article className="photo-card own-layer">
      {lazyPhoto ? (
        <LazyPhoto
          photos={lazyPhoto.photos}
          id={lazyPhoto.id}
          hasPhoto={lazyPhoto.hasPhoto}
          inline={item.photo_data}
          alt={name}
          className="photo-frame"
          placeholder={<UserRound aria-hidden="true" />}
        />
      ) : (
        <div className="photo-frame">
          {/* A card that comes to show another person's photo gets a new picture, never the
              previous one's while the new one decodes. */}
          {item.photo_data ? <img key={item.photo_data} src={item.photo_data} alt={name} /> : <UserRound aria-hidden="true" />}
        </div>
      )}
      <div className="photo-card-info">
        <strong>{name}</strong>
        <small>{subtitle}</small>
      </div>
      {canEdit ? (
        <div className="photo-card-actions">
          <Button type="button" variant="ghost" className="button ghost photo-button" onClick={() => picker.current?.click()}>
            <ImagePlus size={16} aria-hidden="true" />
            Photo
          </Button>
          <input
            ref={picker}
            type="file"
            hidden
            accept={photoFileTypes}
            aria-label={"Photo de " + name}
            onChange={(event) => {
              const file = event.target.files?.[0] ?? null;
              event.target.value = "";
              onPhoto(file);
            }}
          />
          {onEdit ? (
            <Button type="button" variant="ghost" icon={Pencil} title="Modifier" aria-label="Modifier" onClick={onEdit} />
          ) : null}
          {onDelete ? (
            <Button type="button" variant="danger" icon={Trash2} title="Supprimer" aria-label="Supprimer" onClick={onDelete} />
          ) : null}
        </div>
      ) : null}
    </article>
  );
}
