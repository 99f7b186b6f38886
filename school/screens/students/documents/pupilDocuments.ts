// The pupil documents the students screen makes, and the dialog state it keeps while it is shown.
import { useState } from "react";

export type DocumentKind = "list" | "profile" | "notebook";
export type NotebookContent = "rules" | "messages" | "absences" | "homework" | "meetings";

// The notebook's contents in their order: the rules go on the cover, the others are page templates.
export const notebookContents: { key: NotebookContent; label: string }[] = [
  { key: "rules", label: "Discipline de l’école" },
  { key: "messages", label: "Correspondance école - famille" },
  { key: "absences", label: "Absences et retards" },
  { key: "homework", label: "Travail et comportement" },
  { key: "meetings", label: "Rendez-vous et suivi" },
];

export const documentCommand: Record<DocumentKind, string> = {
  list: "pupilDocuments.list",
  profile: "pupilDocuments.record",
  notebook: "pupilDocuments.notebook",
};

export const documentTitle: Record<DocumentKind, string> = {
  list: "Liste des élèves",
  profile: "Fiche complète de l’élève",
  notebook: "Carnet de correspondance",
};

export const documentSuccess: Record<DocumentKind, string> = {
  list: "Liste des élèves générée.",
  profile: "Fiche complète de l’élève générée.",
  notebook: "Carnet de correspondance généré.",
};

// What the dialog remembers between openings (the pupil is chosen again at each opening).
export type DocumentChoices = {
  enrollmentId: string;
  classId: string;
  gender: string;
  pageCount: string;
  contents: NotebookContent[];
};

export const initialChoices: DocumentChoices = {
  enrollmentId: "",
  classId: "",
  gender: "",
  pageCount: "12",
  contents: notebookContents.map((content) => content.key),
};

// The command's arguments for the viewed year and the dialog's choices.
export function documentArgs(kind: DocumentKind, yearId: number | null, choices: DocumentChoices) {
  const enrollmentId = choices.enrollmentId === "" ? null : Number(choices.enrollmentId);
  switch (kind) {
    case "list":
      return { yearId, classId: choices.classId === "" ? null : Number(choices.classId), gender: choices.gender };
    case "profile":
      return { yearId, enrollmentId };
    case "notebook":
      return { yearId, enrollmentId, pageCount: Number(choices.pageCount), sections: choices.contents };
  }
}

export function usePupilDocuments() {
  const [kind, setKind] = useState<DocumentKind | null>(null);
  const [choices, setChoices] = useState<DocumentChoices>(initialChoices);
  return {
    kind,
    choices,
    setChoices,
    // Opens the dialog for a kind with the first pupil of the year chosen; the rest stays as it was.
    open: (next: DocumentKind, firstEnrollmentId: string) => {
      setChoices((current) => ({ ...current, enrollmentId: firstEnrollmentId }));
      setKind(next);
    },
    close: () => setKind(null),
  };
}
