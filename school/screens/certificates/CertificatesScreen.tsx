import { Award, FileDown, FileUp, Plus, Save, Trash2 } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import {
  Button,
  Card,
  EmptyState,
  Loading,
  Page,
  SearchBox,
  SelectField,
  TextAreaField,
  TextField,
  YearNotice,
  errorText,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { saveDocument } from "../../documents/saveDocument";
import "./certificates.css";

export type CertificateTemplateRow = {
  id: number;
  name: string;
  title: string;
  body: string;
  source_file_name: string | null;
  created_at?: string;
  updated_at?: string;
};

export type CertificateEnrollmentRow = {
  enrollment_id: number;
  enrollment_date: string;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  class_name: string;
  room: string | null;
};

// The template form: a copy of a stored template, or one not stored yet (no id).
export type CertificateTemplate = {
  id: number | null;
  name: string;
  title: string;
  body: string;
  source_file_name: string;
};

export const blankCertificateTemplate: CertificateTemplate = {
  id: null,
  name: "",
  title: "CERTIFICAT DE SCOLARITÉ",
  body: "",
  source_file_name: "",
};

export const certificatePlaceholders = [
  "{{NOM_ELEVE}}",
  "{{MATRICULE}}",
  "{{DATE_NAISSANCE}}",
  "{{LIEU_NAISSANCE}}",
  "{{CLASSE}}",
  "{{SALLE}}",
  "{{ANNEE_SCOLAIRE}}",
  "{{DATE_INSCRIPTION}}",
  "{{DATE_DELIVRANCE}}",
  "{{NUMERO_CERTIFICAT}}",
  "{{ECOLE}}",
  "{{DIRECTEUR}}",
  "{{VILLE}}",
] as const;

const todayIsoDate = new Date().toISOString().slice(0, 10);

function formOf(row: CertificateTemplateRow): CertificateTemplate {
  return { id: row.id, name: row.name, title: row.title, body: row.body, source_file_name: row.source_file_name ?? "" };
}

// The placeholder at the end of the body, after one blank unless the body is empty or ends with one.
export function withPlaceholder(body: string, placeholder: string): string {
  return body === "" || body.endsWith(" ") ? body + placeholder : body + " " + placeholder;
}

export function nameWithoutExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? fileName : fileName.slice(0, dot);
}

const enrollmentSearchText = (row: CertificateEnrollmentRow) =>
  [row.registration_number, row.last_name, row.first_name ?? "", row.class_name].join(" ").toLowerCase();

export function enrollmentMatches(row: CertificateEnrollmentRow, search: string): boolean {
  return enrollmentSearchText(row).includes(search.trim().toLowerCase());
}

function enrollmentLabel(row: CertificateEnrollmentRow): string {
  return row.registration_number + " · " + row.last_name + " " + (row.first_name ?? "") + " · " + row.class_name;
}

// The host reads template files up to this size; a larger one is refused here, before it is read
// and sent, in the host's own words.
export const maxTemplateFileBytes = 10 * 1024 * 1024;
export const templateFileTooLarge = "Ce fichier modèle est trop volumineux (10 Mo au plus).";

// The chosen file's bytes as base64, for the host to read.
function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("Le fichier choisi n’a pas pu être lu."));
    reader.readAsDataURL(file);
  });
}

export function CertificatesScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const templates = useQuery<CertificateTemplateRow>("certificates.templates", {}, [refreshKey]);
  const enrollments = useQuery<CertificateEnrollmentRow>(
    "certificates.enrollments",
    { yearId: year?.id ?? 0 },
    [refreshKey],
    Boolean(year),
  );

  const [form, setForm] = useState<CertificateTemplate>(blankCertificateTemplate);
  const [enrollmentId, setEnrollmentId] = useState("");
  const [issueDate, setIssueDate] = useState(todayIsoDate);
  const [number, setNumber] = useState("");
  const [saving, setSaving] = useState(false);
  const [generating, setGenerating] = useState(false);
  const started = useRef(false);

  // The first loaded list gives the starting template; from then on only the user changes the form.
  useEffect(() => {
    if (started.current || templates.loading) return;
    started.current = true;
    if (templates.rows.length > 0) setForm(formOf(templates.rows[0]));
  }, [templates.loading, templates.rows]);

  const edit = (changes: Partial<CertificateTemplate>) => setForm((current) => ({ ...current, ...changes }));
  const closed = year?.status === "closed";

  const chooseCertificateTemplate = (value: string) => {
    const chosen = templates.rows.find((row) => String(row.id) === value);
    setForm(chosen ? formOf(chosen) : blankCertificateTemplate);
  };

  const insertPlaceholder = (placeholder: string) =>
    setForm((current) => ({ ...current, body: withPlaceholder(current.body, placeholder) }));

  const importTemplateFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    try {
      if (file && file.size > maxTemplateFileBytes) throw new Error(templateFileTooLarge);
      const answer = await invokeHost<{ text: string }>(
        "certificates.readFile",
        file ? { fileName: file.name, content: await readBase64(file) } : {},
      );
      if (!file) return;
      setForm((current) => ({
        ...current,
        body: answer.text,
        source_file_name: file.name,
        name: current.name === "" ? nameWithoutExtension(file.name) : current.name,
      }));
      notify("Le texte du modèle a été importé. Vérifiez-le puis enregistrez-le.", "success");
    } catch (error) {
      notify(errorText(error, "Import impossible."), "error");
    } finally {
      input.value = ""; // the same file may be chosen again
    }
  };

  const saveCertificateTemplate = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      const answer = await invokeHost<{ id: number; created: boolean }>("certificates.save", {
        id: form.id,
        yearId: year?.id ?? null,
        name: form.name,
        title: form.title,
        body: form.body,
        source_file_name: form.source_file_name,
      });
      if (answer.created) setForm((current) => ({ ...current, id: answer.id }));
      await refresh(answer.created ? "Modèle de certificat créé." : "Modèle de certificat modifié.");
    } catch (error) {
      notify(errorText(error, "Enregistrement impossible."), "error");
    } finally {
      setSaving(false);
    }
  };

  const deleteCertificateTemplate = async () => {
    if (form.id === null) return;
    if (!window.confirm("Supprimer le modèle « " + form.name + " » ?")) return;
    try {
      await invokeHost("certificates.delete", { id: form.id, yearId: year?.id ?? null });
      setForm(blankCertificateTemplate);
      await refresh("Modèle supprimé.");
    } catch (error) {
      notify(errorText(error, "Suppression impossible."), "error");
    }
  };

  const issueCertificate = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (form.id === null) {
      notify("Enregistrez d’abord le modèle.", "error");
      return;
    }
    if (enrollmentId === "") {
      notify("Sélectionnez un élève.", "error");
      return;
    }
    setGenerating(true);
    try {
      await saveDocument(
        "certificates.issue",
        {
          yearId: year?.id ?? null,
          enrollmentId: Number(enrollmentId),
          templateId: form.id,
          issueDate,
          certificateNumber: number.trim(),
        },
        notify,
        { success: "Certificat généré avec succès.", failurePrefix: "Génération du certificat impossible : " },
      );
    } finally {
      setGenerating(false);
    }
  };

  return (
    <Page
      title="Délivrance certificat"
      subtitle="Importez vos modèles, insérez les champs automatiques et générez un certificat officiel pour chaque élève."
    >
      <YearNotice year={year} />
      <div className="notice info">
        <strong>Modèles acceptés :</strong> DOCX, TXT et MD. Les textes et retours à la ligne sont importés ;
        l’application ajoute automatiquement l’en-tête officiel de l’école et la signature de la direction.
      </div>

      {templates.loading ? (
        <Loading />
      ) : (
        <div className="certificate-workspace">
          <Card title="Modèle du certificat" subtitle="Créez plusieurs modèles : scolarité, réussite, fréquentation ou autre.">
            <form className="form-stack" onSubmit={(event) => void saveCertificateTemplate(event)}>
              <div className="form-grid compact">
                <SelectField
                  label="Modèle enregistré"
                  name="template"
                  value={form.id === null ? "" : String(form.id)}
                  onValue={chooseCertificateTemplate}
                  placeholder="Nouveau modèle"
                  choices={templates.rows}
                />
                <TextField
                  label="Nom du modèle"
                  name="name"
                  required
                  placeholder="Certificat de scolarité"
                  value={form.name}
                  onValue={(name) => edit({ name })}
                />
              </div>
              <TextField label="Titre imprimé" name="title" required value={form.title} onValue={(title) => edit({ title })} />
              {/* Not labels: a click on the caption must not open the chooser or insert a placeholder. */}
              <div className="field">
                <span>Importer un modèle</span>
                <label className="button secondary certificate-upload">
                  <FileUp size={17} aria-hidden="true" />
                  Choisir un DOCX, TXT ou MD
                  <input
                    type="file"
                    accept=".docx,.txt,.md"
                    aria-label="Choisir un DOCX, TXT ou MD"
                    onChange={(event) => void importTemplateFile(event)}
                  />
                </label>
                <small>Le contenu importé peut ensuite être corrigé dans l’éditeur.</small>
              </div>
              <div className="field">
                <span>Champs automatiques</span>
                <div className="placeholder-list">
                  {certificatePlaceholders.map((placeholder) => (
                    <button key={placeholder} type="button" onClick={() => insertPlaceholder(placeholder)}>
                      {placeholder}
                    </button>
                  ))}
                </div>
                <small>Cliquez sur un champ pour l’ajouter au texte.</small>
              </div>
              <TextAreaField
                label="Contenu du modèle"
                name="body"
                required
                rows={13}
                placeholder="Saisissez ou importez le texte du certificat…"
                value={form.body}
                onValue={(body) => edit({ body })}
              />
              <div className="form-actions">
                <Button type="button" variant="ghost" icon={Plus} onClick={() => setForm(blankCertificateTemplate)}>
                  Nouveau
                </Button>
                {form.id !== null ? (
                  <Button
                    type="button"
                    variant="danger-ghost"
                    icon={Trash2}
                    onClick={() => void deleteCertificateTemplate()}
                  >
                    Supprimer
                  </Button>
                ) : null}
                <Button type="submit" icon={Save} disabled={saving || closed}>
                  {saving ? "Enregistrement…" : "Enregistrer le modèle"}
                </Button>
              </div>
            </form>
          </Card>

          <Card
            title="Générer le certificat"
            subtitle="Les informations de l’élève et de l’année scolaire seront remplies automatiquement."
          >
            {!year || enrollments.rows.length === 0 ? (
              <EmptyState title="Aucun élève inscrit pour cette année" />
            ) : (
              <form className="form-stack" onSubmit={(event) => void issueCertificate(event)}>
                <PupilChoice rows={enrollments.rows} value={enrollmentId} onValue={setEnrollmentId} />
                <div className="form-grid compact">
                  <TextField label="Date de délivrance" name="issue_date" type="date" value={issueDate} onValue={setIssueDate} />
                  <TextField
                    label="N° du certificat"
                    hint="Laissez vide pour une numérotation automatique."
                    name="certificate_number"
                    placeholder="Automatique"
                    value={number}
                    onValue={setNumber}
                  />
                </div>
                <div className="certificate-summary">
                  <Award size={20} aria-hidden="true" />
                  <div>
                    <strong>{form.title || "Certificat"}</strong>
                    <span>{form.name || "Enregistrez ou choisissez un modèle"}</span>
                  </div>
                </div>
                <Button
                  type="submit"
                  icon={FileDown}
                  disabled={generating || !year || form.id === null || enrollmentId === ""}
                >
                  {generating ? "Génération…" : "Générer le certificat PDF"}
                </Button>
              </form>
            )}
          </Card>
        </div>
      )}
    </Page>
  );
}

const enrollmentValue = (row: CertificateEnrollmentRow) => row.enrollment_id;

type PupilChoiceProps = { rows: CertificateEnrollmentRow[]; value: string; onValue: (value: string) => void };

// The pupil search and the pupils it keeps to choose from. It holds its own search, so that a key
// typed draws the choices again and not the template form beside them; each pupil's searched
// text is made once per load, not at every key. The search filters the choices only: the chosen
// pupil stays chosen.
const PupilChoice = memo(function PupilChoice({ rows, value, onValue }: PupilChoiceProps) {
  const [search, setSearch] = useState("");
  const texts = useMemo(() => rows.map(enrollmentSearchText), [rows]);
  // The same list while neither the pupils nor the search change: the picker then keeps the
  // options it has made (a year's pupils are thousands).
  const choices = useMemo(() => {
    const wanted = search.trim().toLowerCase();
    return rows.filter((_, index) => texts[index].includes(wanted));
  }, [rows, texts, search]);
  return (
    <>
      <SearchBox value={search} onChange={setSearch} placeholder="Rechercher par élève, matricule ou classe…" />
      <SelectField
        label="Élève"
        name="enrollment"
        required
        value={value}
        onValue={onValue}
        placeholder="Sélectionner…"
        choices={choices}
        choiceValue={enrollmentValue}
        choiceLabel={enrollmentLabel}
      />
    </>
  );
});
