import { useState, type FormEvent } from "react";
import { Button, Field, Modal, TextInput } from "../../../shell/kit";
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
  const [draft, setDraft] = useState<SectionDraft>(initial);
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await onSave(draft);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      title={editing ? "Modifier la section" : "Nouvelle section de discipline"}
      subtitle="Cette section pourra être reprise dans la fiche élève et le carnet de correspondance."
      onClose={onClose}
    >
      <form className="form-stack" onSubmit={(event) => void submit(event)}>
        <Field label="Nom de la section" required>
          <TextInput
            name="section_title"
            required
            autoFocus
            placeholder="Ex. Retards"
            value={draft.title}
            onChange={(event) => setDraft((current) => ({ ...current, title: event.target.value }))}
          />
        </Field>
        <Field label="Règles de cette section">
          <textarea
            name="section_content"
            rows={7}
            placeholder="Décrivez les règles, les rappels et les mesures applicables…"
            value={draft.content}
            onChange={(event) => setDraft((current) => ({ ...current, content: event.target.value }))}
          />
        </Field>
        <div className="form-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Annuler
          </Button>
          <Button type="submit" disabled={saving}>
            Enregistrer la section
          </Button>
        </div>
      </form>
    </Modal>
  );
}
