import { FormModal, TextAreaField, TextField, textBinder } from "../../../shell/kit";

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
  onSubmit: () => unknown;
  onClose: () => void;
};

export function ActivityForm({ draft, onChange, onSubmit, onClose }: ActivityFormProps) {
  const bind = textBinder(draft, (key, value) => onChange({ ...draft, [key]: value }));
  return (
    <FormModal title="Nouvelle activité" onClose={onClose} onSubmit={onSubmit} submitText="Créer">
      <TextField label="Nom" required autoFocus {...bind("name")} />
      <TextField label="Catégorie" placeholder="Sport, sortie, club…" {...bind("category")} />
      <div className="form-grid compact">
        <TextField label="Début" type="date" {...bind("start_date")} />
        <TextField label="Fin" type="date" {...bind("end_date")} />
        <TextField label="Frais (Ar)" type="number" min={0} {...bind("fee")} />
      </div>
      <TextAreaField label="Description" {...bind("description")} />
    </FormModal>
  );
}
