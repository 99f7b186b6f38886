import { FormModal, TextAreaField, TextField, useFormState } from "../../../shell/kit";
import type { DisciplineSection } from "./settingsForm";

export type SectionDraft = { title: string; content: string };

type SectionDialogProps = {
  editing: DisciplineSection | null;
  initial: SectionDraft;
  onSave: (draft: SectionDraft) => Promise<void>;
  onClose: () => void;
};

// Adds or edits one section of the school rules; the screen's onSave closes it when the write succeeds.
export function SectionDialog({ editing, initial, onSave, onClose }: SectionDialogProps) {
  const { values: draft, bind } = useFormState<SectionDraft>(initial);
  return (
    <FormModal
      title={editing ? "Modifier la section" : "Nouvelle section de discipline"}
      subtitle="Cette section pourra être reprise dans la fiche élève et le carnet de correspondance."
      onClose={onClose}
      onSubmit={() => onSave(draft)}
      submitText="Enregistrer la section"
    >
      <TextField label="Nom de la section" required autoFocus placeholder="Ex. Retards" {...bind("title")} name="section_title" />
      <TextAreaField
        label="Règles de cette section"
        rows={7}
        placeholder="Décrivez les règles, les rappels et les mesures applicables…"
        {...bind("content")}
        name="section_content"
      />
    </FormModal>
  );
}
