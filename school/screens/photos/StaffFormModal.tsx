import { UserRound } from "lucide-react";
import { Field, FormModal, SelectField, TextField, compressImage, errorText, useFormState } from "../../../shell/kit";
import { staffPositions } from "./galleryRows";
import { photoFileTypes } from "./PersonPhotoCard";

export type StaffForm = {
  full_name: string;
  position: string;
  phone: string;
  email: string;
  photo_data: string;
};

export const blankStaffForm: StaffForm = {
  full_name: "",
  position: "Directeur / Directrice",
  phone: "",
  email: "",
  photo_data: "",
};

export function importPersonPhoto(file: File | null): Promise<string> {
  return compressImage(file);
}

type StaffFormModalProps = {
  editing: boolean;
  initial: StaffForm;
  onSave: (form: StaffForm) => Promise<void>;
  onClose: () => void;
  onError: (message: string) => void;
};

export function StaffFormModal({ editing, initial, onSave, onClose, onError }: StaffFormModalProps) {
  const { values: form, setField, bind } = useFormState<StaffForm>(initial);

  const choosePhoto = async (file: File | null) => {
    try {
      setField("photo_data")(await importPersonPhoto(file));
    } catch (error) {
      onError(errorText(error));
    }
  };

  return (
    <FormModal title={editing ? "Modifier le personnel" : "Ajouter un personnel"} onClose={onClose} onSubmit={() => onSave(form)}>
      <TextField label="Nom complet" required autoFocus {...bind("full_name")} />
      <SelectField label="Fonction" required choices={staffPositions} {...bind("position")} />
      <div className="form-grid compact">
        <TextField label="Téléphone" {...bind("phone")} />
        <TextField label="E-mail" type="email" {...bind("email")} />
      </div>
      <div className="photo-upload">
        <Field label="Photo" hint="JPEG, PNG ou WebP (source 8 Mo maximum), automatiquement compressée autour de 10 Ko.">
          <input
            type="file"
            name="photo"
            accept={photoFileTypes}
            onChange={(event) => void choosePhoto(event.target.files?.[0] ?? null)}
          />
        </Field>
        <div className="photo-preview">
          {form.photo_data ? <img src={form.photo_data} alt="Aperçu" /> : <UserRound aria-hidden="true" />}
        </div>
      </div>
    </FormModal>
  );
}
