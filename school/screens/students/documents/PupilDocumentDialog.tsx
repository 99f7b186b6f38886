import { FileDown } from "lucide-react";
import { ClassPicker, FieldGroup, FormModal, SelectField, TextField } from "../../../../shell/kit";
import type { ScreenProps } from "../../../../shell/page/screenProps";
import { saveDocument } from "../../../documents/saveDocument";
import { pupilGenders, type EnrolledStudent, type SchoolClass } from "../studentRows";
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
  const set = (key: "enrollmentId" | "classId" | "gender" | "pageCount") => (value: string) =>
    onChoices((current) => ({ ...current, [key]: value }));
  const toggle = (key: NotebookContent, ticked: boolean) =>
    onChoices((current) => ({
      ...current,
      contents: ticked ? [...current.contents.filter((k) => k !== key), key] : current.contents.filter((k) => k !== key),
    }));
  const needsPupil = kind !== "list";

  const generate = async () => {
    const saved = await saveDocument(documentCommand[kind], documentArgs(kind, yearId, choices), notify, {
      success: documentSuccess[kind],
      failurePrefix: "Génération du PDF impossible : ",
    });
    if (saved) onClose();
  };

  return (
    <FormModal
      wide={kind === "notebook"}
      className="pupil-document-form"
      title={documentTitle[kind]}
      subtitle="Le document PDF sera enregistré à l’emplacement choisi."
      onClose={onClose}
      onSubmit={generate}
      submitText="Générer le PDF"
      busyText="Génération…"
      submitIcon={FileDown}
      submitDisabled={needsPupil && choices.enrollmentId === ""}
    >
      {kind === "list" ? (
        <div className="form-grid">
          <ClassPicker
            name="class_id"
            placeholder="Toutes les classes"
            value={choices.classId}
            onValue={set("classId")}
            choices={classes}
          />
          <SelectField
            label="Sexe"
            name="gender"
            placeholder="Tous les élèves"
            value={choices.gender}
            onValue={set("gender")}
            choices={pupilGenders}
          />
        </div>
      ) : (
        <SelectField
          label="Élève"
          name="enrollment_id"
          required
          value={choices.enrollmentId}
          onValue={set("enrollmentId")}
          placeholder="Sélectionner…"
          choices={pupils}
          choiceValue={(row) => String(row.enrollment_id)}
          choiceLabel={pupilLabel}
        />
      )}

      {kind === "notebook" ? (
        <>
          <TextField
            label="Nombre total de pages"
            hint="De 1 à 100 pages"
            name="page_count"
            type="number"
            min={1}
            max={100}
            value={choices.pageCount}
            onValue={set("pageCount")}
          />
          <FieldGroup label="Contenus à inclure">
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
          </FieldGroup>
        </>
      ) : null}
    </FormModal>
  );
}
