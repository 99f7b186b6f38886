import { UserRound } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Button, Field, Modal, SelectInput, TextInput, compressImage, errorText } from "../../../shell/kit";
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
  const [form, setForm] = useState<StaffForm>(initial);
  const [saving, setSaving] = useState(false);
  const edit = (key: keyof StaffForm) => (value: string) => setForm((current) => ({ ...current, [key]: value }));

  const choosePhoto = async (file: File | null) => {
    try {
      const photo = await importPersonPhoto(file);
      setForm((current) => ({ ...current, photo_data: photo }));
    } catch (error) {
      onError(errorText(error));
    }
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await onSave(form);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal title={editing ? "Modifier le personnel" : "Ajouter un personnel"} onClose={onClose}>
      <form className="form-stack" onSubmit={(event) => void submit(event)}>
        <Field label="Nom complet" required>
          <TextInput
            name="full_name"
            required
            autoFocus
            value={form.full_name}
            onChange={(event) => edit("full_name")(event.target.value)}
          />
        </Field>
        <Field label="Fonction" required>
          <SelectInput name="position" required value={form.position} onChange={(event) => edit("position")(event.target.value)}>
            {staffPositions.map((position) => (
              <option key={position} value={position}>
                {position}
              </option>
            ))}
          </SelectInput>
        </Field>
        <div className="form-grid compact">
          <Field label="Téléphone">
            <TextInput name="phone" value={form.phone} onChange={(event) => edit("phone")(event.target.value)} />
          </Field>
          <Field label="E-mail">
            <TextInput name="email" type="email" value={form.email} onChange={(event) => edit("email")(event.target.value)} />
          </Field>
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
        <div className="form-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Annuler
          </Button>
          <Button type="submit" disabled={saving}>
            Enregistrer
          </Button>
        </div>
      </form>
    </Modal>
  );
}
