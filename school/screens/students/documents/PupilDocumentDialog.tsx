import { FileDown } from "lucide-react";
import { useRef, useState, type FormEvent } from "react";
import { Button, Field, Modal, SelectInput, TextInput } from "../../../../shell/kit";
import type { ScreenProps } from "../../../../shell/page/screenProps";
import { saveDocument } from "../../../documents/saveDocument";
import type { EnrolledStudent, SchoolClass } from "../studentRows";
import {
  documentArgs,
  documentCommand,
  documentSuccess,
  documentTitle,
  notebookContents,
  type DocumentChoices,
  type DocumentKind,
  type NotebookContent,
} from "./pupilDocuments";

export type PupilDocumentDialogProps = {
  kind: DocumentKind;
  yearId: number | null;
  classes: SchoolClass[];
  pupils: EnrolledStudent[];
  choices: DocumentChoices;
  onChoices: (update: (current: DocumentChoices) => DocumentChoices) => void;
  onClose: () => void;
  notify: ScreenProps["notify"];
};

const pupilLabel = (row: EnrolledStudent) =>
  `${row.registration_number} · ${row.last_name} ${row.first_name ?? ""} · ${row.class_name}`;

// Prepares one pupil document and has the host build and save it.
export function PupilDocumentDialog({ kind, yearId, classes, pupils, choices, onChoices, onClose, notify }: PupilDocumentDialogProps) {
  const [generating, setGenerating] = useState(false);
  const generatingRef = useRef(false);
  const set = (key: "enrollmentId" | "classId" | "gender" | "pageCount") => (value: string) =>
    onChoices((current) => ({ ...current, [key]: value }));
  const toggle = (key: NotebookContent, ticked: boolean) =>
    onChoices((current) => ({
      ...current,
      contents: ticked ? [...current.contents.filter((k) => k !== key), key] : current.contents.filter((k) => k !== key),
    }));
  const close = () => {
    if (!generatingRef.current) onClose();
  };
  const needsPupil = kind !== "list";

  const generate = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (generatingRef.current) return;
    generatingRef.current = true;
    setGenerating(true);
    let saved = false;
    try {
      saved = await saveDocument(documentCommand[kind], documentArgs(kind, yearId, choices), notify, {
        success: documentSuccess[kind],
        failurePrefix: "Génération du PDF impossible : ",
      });
    } finally {
      generatingRef.current = false;
      setGenerating(false);
    }
    if (saved) onClose();
  };

  return (
    <Modal
      wide={kind === "notebook"}
      title={documentTitle[kind]}
      subtitle="Le document PDF sera enregistré à l’emplacement choisi."
      onClose={close}
    >
      <form className="form-stack pupil-document-form" onSubmit={(event) => void generate(event)}>
        {kind === "list" ? (
          <div className="form-grid">
            <Field label="Classe">
              <SelectInput name="class_id" value={choices.classId} onChange={(event) => set("classId")(event.target.value)}>
                <option value="">Toutes les classes</option>
                {classes.map((schoolClass) => (
                  <option key={schoolClass.id} value={String(schoolClass.id)}>
                    {schoolClass.name}
                  </option>
                ))}
              </SelectInput>
            </Field>
            <Field label="Sexe">
              <SelectInput name="gender" value={choices.gender} onChange={(event) => set("gender")(event.target.value)}>
                <option value="">Tous les élèves</option>
                <option value="Féminin">Féminin</option>
                <option value="Masculin">Masculin</option>
              </SelectInput>
            </Field>
          </div>
        ) : (
          <Field label="Élève" required>
            <SelectInput
              name="enrollment_id"
              required
              value={choices.enrollmentId}
              onChange={(event) => set("enrollmentId")(event.target.value)}
            >
              <option value="">Sélectionner…</option>
              {pupils.map((row) => (
                <option key={row.enrollment_id} value={String(row.enrollment_id)}>
                  {pupilLabel(row)}
                </option>
              ))}
            </SelectInput>
          </Field>
        )}

        {kind === "notebook" ? (
          <>
            <Field label="Nombre total de pages" hint="De 1 à 100 pages">
              <TextInput
                name="page_count"
                type="number"
                min={1}
                max={100}
                value={choices.pageCount}
                onChange={(event) => set("pageCount")(event.target.value)}
              />
            </Field>
            {/* Several controls: a div, since a label may hold only one. */}
            <div className="field" role="group" aria-label="Contenus à inclure">
              <span>Contenus à inclure</span>
              <div className="check-grid">
                {notebookContents.map((content) => (
                  <label key={content.key} className="check-card">
                    <input
                      type="checkbox"
                      name={content.key}
                      checked={choices.contents.includes(content.key)}
                      onChange={(event) => toggle(content.key, event.target.checked)}
                    />
                    <span>
                      <strong>{content.label}</strong>
                    </span>
                  </label>
                ))}
              </div>
            </div>
          </>
        ) : null}

        <div className="form-actions">
          <Button type="button" variant="ghost" disabled={generating} onClick={close}>
            Annuler
          </Button>
          <Button type="submit" icon={FileDown} disabled={generating || (needsPupil && choices.enrollmentId === "")}>
            {generating ? "Génération…" : "Générer le PDF"}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
