import {
  ChevronDown,
  FileDown,
  FileText,
  Folder,
  FolderOpen,
  NotebookPen,
  Upload,
  UserPlus,
  UserRound,
} from "lucide-react";
import { useMemo, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import {
  Badge,
  Button,
  Card,
  ConfirmDialog,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SearchBox,
  SelectInput,
  TextInput,
  YearNotice,
  compressImage,
  errorText,
  invokeHost,
  usePhotos,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { PupilDocumentDialog } from "./documents/PupilDocumentDialog";
import { PupilsTable } from "./PupilsTable";
import { usePupilDocuments, type DocumentKind } from "./documents/pupilDocuments";
import {
  choiceLabel,
  classFolders,
  headcountText,
  pupilFilter,
  type EnrolledStudent,
  type SchoolClass,
  type StudentChoice,
} from "./studentRows";
import "./students.css";

// Today's date in UTC, taken once when the interface loads: the default enrolment date.
const todayIsoDate = new Date().toISOString().slice(0, 10);

type Mode = "new" | "existing" | "edit";

type StudentForm = {
  mode: Mode;
  existing_id: string;
  registration_number: string;
  last_name: string;
  first_name: string;
  gender: string;
  birth_date: string;
  birth_place: string;
  address: string;
  guardian_name: string;
  guardian_phone: string;
  photo_data: string;
  class_id: string;
  enrollment_date: string;
};

type TextKey = Exclude<keyof StudentForm, "mode">;

function defaultForm(): StudentForm {
  return {
    mode: "new",
    existing_id: "",
    registration_number: "",
    last_name: "",
    first_name: "",
    gender: "",
    birth_date: "",
    birth_place: "",
    address: "",
    guardian_name: "",
    guardian_phone: "",
    photo_data: "",
    class_id: "",
    enrollment_date: todayIsoDate,
  };
}

function formOf(row: EnrolledStudent): StudentForm {
  return {
    mode: "edit",
    existing_id: String(row.id),
    registration_number: row.registration_number ?? "",
    last_name: row.last_name ?? "",
    first_name: row.first_name ?? "",
    gender: row.gender ?? "",
    birth_date: row.birth_date ?? "",
    birth_place: row.birth_place ?? "",
    address: row.address ?? "",
    guardian_name: row.guardian_name ?? "",
    guardian_phone: row.guardian_phone ?? "",
    photo_data: row.photo_data ?? "",
    class_id: String(row.class_id),
    enrollment_date: row.enrollment_date || todayIsoDate,
  };
}

const successText: Record<Mode, string> = {
  edit: "Fiche de l’élève modifiée.",
  new: "Élève inscrit.",
  existing: "Élève réinscrit pour cette année.",
};

export function StudentsScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const yearArgs = { yearId: year?.id ?? 0 };
  const viewed = Boolean(year);
  const enrolled = useQuery<EnrolledStudent>("students.list", yearArgs, [refreshKey], viewed);
  const classes = useQuery<SchoolClass>("students.classes", yearArgs, [refreshKey], viewed);
  const choices = useQuery<StudentChoice>("students.choices", yearArgs, [refreshKey], viewed);
  const photos = usePhotos("students.photos", refreshKey);

  const [search, setSearch] = useState("");
  const [openFolders, setOpenFolders] = useState<ReadonlySet<number>>(new Set());
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<EnrolledStudent | null>(null);
  const [form, setForm] = useState<StudentForm>(defaultForm);
  const [saving, setSaving] = useState(false);
  const [photoLoading, setPhotoLoading] = useState(false);
  const savingRef = useRef(false);
  const [removal, setRemoval] = useState<EnrolledStudent | null>(null);
  const documents = usePupilDocuments();

  const writable = viewed && year?.status === "open";
  const noClass = viewed && !classes.loading && classes.rows.length === 0;
  const searchPupils = useMemo(() => pupilFilter(enrolled.rows), [enrolled.rows]);
  const folders = useMemo(() => classFolders(classes.rows, searchPupils(search)), [classes.rows, searchPupils, search]);
  const searching = search.trim() !== "";

  const toggleFolder = (classId: number) =>
    setOpenFolders((current) => {
      const next = new Set(current);
      if (next.has(classId)) next.delete(classId);
      else next.add(classId);
      return next;
    });

  const openNew = () => {
    setEditing(null);
    setForm({ ...defaultForm(), class_id: classes.rows[0] ? String(classes.rows[0].id) : "" });
    setFormOpen(true);
  };

  // The list rows leave the photo out: the form takes it from the cache or asks for it.
  const photoOfRecord = async (id: number, hasPhoto: number | undefined, inline?: string | null) => {
    if (inline) return inline;
    if (!hasPhoto) return "";
    try {
      return await photos.load(id);
    } catch (error) {
      notify(errorText(error), "error");
      return "";
    }
  };

  // An edit writes the photo the form holds: it cannot be saved before the stored one is in.
  const openEdit = (row: EnrolledStudent) => {
    setEditing(row);
    setForm(formOf(row));
    setFormOpen(true);
    const known = row.photo_data || (row.has_photo ? photos.photoOf(row.id) : "");
    if (known !== undefined) {
      setForm((current) => ({ ...current, photo_data: known }));
      return;
    }
    setPhotoLoading(true);
    photos.load(row.id).then(
      (photo) => {
        setForm((current) => (current.mode === "edit" && current.existing_id === String(row.id) ? { ...current, photo_data: photo } : current));
        setPhotoLoading(false);
      },
      (error: unknown) => {
        setPhotoLoading(false);
        setFormOpen(false);
        setEditing(null);
        notify(errorText(error), "error");
      },
    );
  };

  const closeForm = () => {
    if (savingRef.current) return;
    setFormOpen(false);
    setEditing(null);
  };

  const switchMode = (mode: Mode) => setForm((current) => ({ ...defaultForm(), mode, class_id: current.class_id }));

  const edit = (key: TextKey) => (value: string) => setForm((current) => ({ ...current, [key]: value }));

  const chooseStudent = (value: string) => {
    const chosen = choices.rows.find((choice) => String(choice.id) === value);
    setForm((current) => ({ ...current, existing_id: value, photo_data: chosen?.photo_data ?? "" }));
    if (!chosen) return;
    void photoOfRecord(chosen.id, chosen.has_photo, chosen.photo_data).then((photo) =>
      setForm((current) => (current.mode === "existing" && current.existing_id === value ? { ...current, photo_data: photo } : current)),
    );
  };

  const choosePhoto = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = "";
    try {
      const photo = await compressImage(file);
      setForm((current) => ({ ...current, photo_data: photo }));
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (savingRef.current || photoLoading) return;
    savingRef.current = true;
    setSaving(true);
    const classId = form.class_id === "" ? null : Number(form.class_id);
    const pupil = {
      registration_number: form.registration_number,
      last_name: form.last_name,
      first_name: form.first_name,
      gender: form.gender,
      birth_date: form.birth_date,
      birth_place: form.birth_place,
      address: form.address,
      guardian_name: form.guardian_name,
      guardian_phone: form.guardian_phone,
    };
    const placement = { photo_data: form.photo_data, class_id: classId, enrollment_date: form.enrollment_date };
    try {
      if (form.mode === "edit" && editing) {
        await invokeHost("students.update", { enrollmentId: editing.enrollment_id, ...pupil, ...placement });
      } else if (form.mode === "existing") {
        await invokeHost("students.enrol", {
          yearId: year?.id ?? null,
          mode: "existing",
          existing_id: form.existing_id === "" ? null : Number(form.existing_id),
          ...placement,
        });
      } else {
        await invokeHost("students.enrol", { yearId: year?.id ?? null, mode: "new", ...pupil, ...placement });
      }
      setFormOpen(false);
      setEditing(null);
      setForm(defaultForm());
      await refresh(successText[form.mode]);
    } catch (error) {
      notify(errorText(error), "error");
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!removal) return;
    try {
      await invokeHost("students.remove", { enrollmentId: removal.enrollment_id });
      setRemoval(null);
      await refresh("Élève supprimé de l’année scolaire avec ses données associées.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  // The documents read a closed year too; they need at least one pupil enrolled in it.
  const documentsAvailable = viewed && enrolled.rows.length > 0;
  const openDocument = (kind: DocumentKind) =>
    documents.open(kind, enrolled.rows[0] ? String(enrolled.rows[0].enrollment_id) : "");

  const anyChoice = choices.rows.length > 0;
  const allEnrolled = anyChoice && choices.rows.every((choice) => choice.enrolled_current_year === 1);

  return (
    <Page
      title="Élèves & inscriptions"
      subtitle={year ? `${enrolled.rows.length} élève(s) inscrit(s) en ${year.label}` : "Aucune année active"}
      actions={
        <>
          <Button
            type="button"
            variant="secondary"
            icon={FileDown}
            disabled={!documentsAvailable}
            onClick={() => openDocument("list")}
          >
            Liste des élèves
          </Button>
          <Button
            type="button"
            variant="secondary"
            icon={FileText}
            disabled={!documentsAvailable}
            onClick={() => openDocument("profile")}
          >
            Fiche élève
          </Button>
          <Button
            type="button"
            variant="secondary"
            icon={NotebookPen}
            disabled={!documentsAvailable}
            onClick={() => openDocument("notebook")}
          >
            Carnet de correspondance
          </Button>
          <Button type="button" icon={UserPlus} disabled={!writable || classes.rows.length === 0} onClick={openNew}>
            Inscrire / réinscrire
          </Button>
        </>
      }
    >
      <YearNotice year={year} />
      {noClass ? <div className="notice warning">Créez au moins une classe avant d’inscrire un élève.</div> : null}
      <Card className="students-search">
        <SearchBox value={search} onChange={setSearch} placeholder="Nom, matricule, classe ou responsable…" />
      </Card>

      {enrolled.loading ? (
        <Loading />
      ) : folders.length === 0 ? (
        <EmptyState title="Aucun élève inscrit" />
      ) : (
        <div className="student-folders">
          {folders.map(({ schoolClass, pupils }) => {
            const open = searching || openFolders.has(schoolClass.id);
            const FolderIcon = open ? FolderOpen : Folder;
            return (
              <section key={schoolClass.id} className={open ? "student-folder expanded" : "student-folder"}>
                <button
                  type="button"
                  className="student-folder-header"
                  aria-expanded={open}
                  onClick={() => toggleFolder(schoolClass.id)}
                >
                  <span className="student-folder-icon">
                    <FolderIcon size={21} aria-hidden="true" />
                  </span>
                  <span className="student-folder-title">
                    <strong>{schoolClass.name}</strong>
                    <small>{headcountText(pupils.length)}</small>
                  </span>
                  <Badge tone="blue">{pupils.length}</Badge>
                  <span className="student-folder-chevron">
                    <ChevronDown size={19} aria-hidden="true" />
                  </span>
                </button>
                {open ? (
                  <PupilsTable
                    pupils={pupils}
                    photos={photos}
                    writable={writable}
                    onEdit={openEdit}
                    onRemove={setRemoval}
                  />
                ) : null}
              </section>
            );
          })}
        </div>
      )}

      {formOpen ? (
        <Modal
          wide
          title={form.mode === "edit" ? "Modifier l’élève" : "Inscription d’un élève"}
          subtitle={
            form.mode === "edit"
              ? "Modifiez la fiche et l’inscription de l’année affichée."
              : "Choisissez un nouvel élève ou réinscrivez une fiche existante."
          }
          onClose={closeForm}
        >
          <form className="form-stack student-form" onSubmit={(event) => void save(event)}>
            {form.mode !== "edit" ? (
              <>
                <div className="segmented" role="group" aria-label="Type d’inscription">
                  <button
                    type="button"
                    className={form.mode === "new" ? "active" : ""}
                    aria-pressed={form.mode === "new"}
                    onClick={() => switchMode("new")}
                  >
                    Nouvel élève
                  </button>
                  <button
                    type="button"
                    className={form.mode === "existing" ? "active" : ""}
                    aria-pressed={form.mode === "existing"}
                    onClick={() => switchMode("existing")}
                  >
                    Réinscription
                  </button>
                </div>
                <div className="notice info">
                  <strong>Inscription :</strong>
                  {" crée la fiche d’un élève qui n’existe pas encore dans l’application. "}
                  <strong>Réinscription :</strong>
                  {
                    " reprend la fiche d’un ancien élève pour l’inscrire dans la nouvelle année scolaire, sans ressaisir ses informations."
                  }
                </div>
              </>
            ) : null}

            {form.mode === "existing" ? (
              <>
                <Field label="Élève à réinscrire" required>
                  <SelectInput
                    name="existing_id"
                    required
                    value={form.existing_id}
                    onChange={(event) => chooseStudent(event.target.value)}
                  >
                    <option value="">Sélectionner…</option>
                    {choices.rows.map((choice) => (
                      <option key={choice.id} value={String(choice.id)} disabled={choice.enrolled_current_year === 1}>
                        {choiceLabel(choice)}
                      </option>
                    ))}
                  </SelectInput>
                </Field>
                {!anyChoice ? (
                  <div className="notice warning">
                    Aucune fiche élève n’existe encore. Commencez par une nouvelle inscription.
                  </div>
                ) : allEnrolled ? (
                  <div className="notice info">
                    {"Tous les élèves existants sont déjà inscrits dans l’année " +
                      (year?.label ?? "") +
                      ". Ils apparaissent dans la liste pour vérification, mais une réinscription devient possible après la création et l’activation d’une nouvelle année scolaire."}
                  </div>
                ) : null}
              </>
            ) : (
              <div className="form-grid">
                <Field label="Matricule" required>
                  <TextInput
                    name="registration_number"
                    required
                    placeholder="ELV-0001"
                    value={form.registration_number}
                    onChange={(event) => edit("registration_number")(event.target.value)}
                  />
                </Field>
                <Field label="Nom" required>
                  <TextInput
                    name="last_name"
                    required
                    value={form.last_name}
                    onChange={(event) => edit("last_name")(event.target.value)}
                  />
                </Field>
                <Field label="Prénom(s)">
                  <TextInput
                    name="first_name"
                    value={form.first_name}
                    onChange={(event) => edit("first_name")(event.target.value)}
                  />
                </Field>
                <Field label="Sexe">
                  <SelectInput name="gender" value={form.gender} onChange={(event) => edit("gender")(event.target.value)}>
                    <option value="">Non précisé</option>
                    <option value="Féminin">Féminin</option>
                    <option value="Masculin">Masculin</option>
                  </SelectInput>
                </Field>
                <Field label="Date de naissance">
                  <TextInput
                    name="birth_date"
                    type="date"
                    value={form.birth_date}
                    onChange={(event) => edit("birth_date")(event.target.value)}
                  />
                </Field>
                <Field label="Lieu de naissance">
                  <TextInput
                    name="birth_place"
                    value={form.birth_place}
                    onChange={(event) => edit("birth_place")(event.target.value)}
                  />
                </Field>
                <Field label="Responsable">
                  <TextInput
                    name="guardian_name"
                    value={form.guardian_name}
                    onChange={(event) => edit("guardian_name")(event.target.value)}
                  />
                </Field>
                <Field label="Téléphone responsable">
                  <TextInput
                    name="guardian_phone"
                    value={form.guardian_phone}
                    onChange={(event) => edit("guardian_phone")(event.target.value)}
                  />
                </Field>
                <Field label="Adresse" className="span-2">
                  <TextInput name="address" value={form.address} onChange={(event) => edit("address")(event.target.value)} />
                </Field>
              </div>
            )}

            {/* Not a kit Field: a label may not hold the chooser's own label and buttons. */}
            <div className="field">
              <span>Photo de l’élève</span>
              <div className="image-picker-row">
                <div className="photo-preview">
                  {form.photo_data ? <img src={form.photo_data} alt="Aperçu de l’élève" /> : <UserRound aria-hidden="true" />}
                </div>
                <div className="image-picker-actions">
                  <label className="button secondary image-file-button">
                    <Upload size={17} aria-hidden="true" /> Choisir une photo
                    <input
                      type="file"
                      name="photo"
                      accept="image/png,image/jpeg,image/webp"
                      onChange={(event) => void choosePhoto(event)}
                    />
                  </label>
                  {form.photo_data ? (
                    <Button type="button" variant="danger-ghost" onClick={() => edit("photo_data")("")}>
                      Retirer
                    </Button>
                  ) : null}
                </div>
              </div>
              <small>PNG, JPEG ou WebP (source 8 Mo maximum), automatiquement redimensionnée et compressée autour de 10 Ko.</small>
            </div>

            <div className="form-grid compact">
              <Field label="Classe" required>
                <SelectInput
                  name="class_id"
                  required
                  value={form.class_id}
                  onChange={(event) => edit("class_id")(event.target.value)}
                >
                  <option value="">Sélectionner…</option>
                  {classes.rows.map((schoolClass) => (
                    <option key={schoolClass.id} value={String(schoolClass.id)}>
                      {schoolClass.name}
                    </option>
                  ))}
                </SelectInput>
              </Field>
              <Field label="Date d’inscription" required>
                <TextInput
                  name="enrollment_date"
                  type="date"
                  required
                  value={form.enrollment_date}
                  onChange={(event) => edit("enrollment_date")(event.target.value)}
                />
              </Field>
            </div>

            <div className="form-actions">
              <Button type="button" variant="ghost" disabled={saving} onClick={closeForm}>
                Annuler
              </Button>
              <Button type="submit" disabled={saving || photoLoading}>
                {saving ? "Enregistrement…" : "Enregistrer l’inscription"}
              </Button>
            </div>
          </form>
        </Modal>
      ) : null}

      {documents.kind ? (
        <PupilDocumentDialog
          kind={documents.kind}
          yearId={year?.id ?? null}
          classes={classes.rows}
          pupils={enrolled.rows}
          choices={documents.choices}
          onChoices={documents.setChoices}
          onClose={documents.close}
          notify={notify}
        />
      ) : null}

      {removal ? (
        <ConfirmDialog
          danger
          title="Supprimer cet élève ?"
          message={
            "Cette action supprimera " +
            `${removal.last_name} ${removal.first_name ?? ""}` +
            " de l’année " +
            (year?.label ?? "") +
            ", ainsi que ses notes, activités et paiements liés à cette inscription. La fiche reste conservée si l’élève appartient à une autre année scolaire."
          }
          confirmText="Supprimer définitivement"
          onConfirm={remove}
          onClose={() => setRemoval(null)}
        />
      ) : null}
    </Page>
  );
}
