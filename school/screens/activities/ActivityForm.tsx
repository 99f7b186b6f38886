import type { FormEvent } from "react";
import { Button, Field, Modal, TextInput } from "../../../shell/kit";

// The creation form's record; the fee as its input holds it.
export type ActivityDraft = {
  name: string;
  category: string;
  start_date: string;
  end_date: string;
  fee: string;
  description: string;
};

export const emptyDraft: ActivityDraft = {
  name: "",
  category: "",
  start_date: "",
  end_date: "",
  fee: "0",
  description: "",
};

export type ActivityFormProps = {
  draft: ActivityDraft;
  onChange: (draft: ActivityDraft) => void;
  onSubmit: () => void;
  onClose: () => void;
};

export function ActivityForm({ draft, onChange, onSubmit, onClose }: ActivityFormProps) {
  const edit = (key: keyof ActivityDraft) => (value: string) => onChange({ ...draft, [key]: value });
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Modal title="Nouvelle activité" onClose={onClose}>
      <form className="form-stack" onSubmit={submit}>
        <Field label="Nom" required>
          <TextInput name="name" required autoFocus value={draft.name} onChange={(e) => edit("name")(e.target.value)} />
        </Field>
        <Field label="Catégorie">
          <TextInput
            name="category"
            placeholder="Sport, sortie, club…"
            value={draft.category}
            onChange={(e) => edit("category")(e.target.value)}
          />
        </Field>
        <div className="form-grid compact">
          <Field label="Début">
            <TextInput
              name="start_date"
              type="date"
              value={draft.start_date}
              onChange={(e) => edit("start_date")(e.target.value)}
            />
          </Field>
          <Field label="Fin">
            <TextInput
              name="end_date"
              type="date"
              value={draft.end_date}
              onChange={(e) => edit("end_date")(e.target.value)}
            />
          </Field>
          <Field label="Frais (Ar)">
            <TextInput
              name="fee"
              type="number"
              min={0}
              value={draft.fee}
              onChange={(e) => edit("fee")(e.target.value)}
            />
          </Field>
        </div>
        <Field label="Description">
          <textarea
            name="description"
            value={draft.description}
            onChange={(e) => edit("description")(e.target.value)}
          />
        </Field>
        <div className="form-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Annuler
          </Button>
          <Button type="submit">Créer</Button>
        </div>
      </form>
    </Modal>
  );
}
