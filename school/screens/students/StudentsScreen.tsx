import { FileDown, FileText, NotebookPen, Upload, UserPlus } from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";
import {
  Button,
  ClassPicker,
  ConfirmDialog,
  FormModal,
  ImagePicker,
  ListState,
  MoreOnScroll,
  Page,
  SearchCard,
  SelectField,
  TextField,
  YearNotice,
  assumedViewport,
  blocksFillingView,
  compressImage,
  errorText,
  invokeHost,
  useFormState,
  usePhotos,
  useQuery,
  useShownCount,
  type PhotoCache,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { PupilDocumentDialog } from "./documents/PupilDocumentDialog";
import { StudentFolder, pupilRowHeight } from "./PupilsTable";
import { usePupilDocuments, type DocumentKind } from "./documents/pupilDocuments";
import {
  choiceLabel,
  classFolders,
  pupilFilter,
  pupilGenders,
  type ClassFolder,
  type EnrolledStudent,
  type SchoolClass,
  type StudentChoice,
} from "./studentRows";
import "./students.css";

// Today's date in UTC, taken once when the interface loads: the default enrolment date.
const todayIsoDate = new Date().toISOString().slice(0, 10);

type Mode = "new" | "existing" | "edit";

// Folders drawn at a time, the next steps following in the frames after as long as the end of the
// list is near the view: closed, a screen's worth; open by a search, as many as fill a view, so
// that the first frame of a search lays out and paints only what can be seen (an open folder
// drawn below the view still costs its lines and its shadow).
const folderStep = 6;
const openFolderChrome = 100;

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

// How many of `pupils` have their photo in the cache (or carry it), for the open folders.
function knownPhotos(photos: PhotoCache, pupils: EnrolledStudent[]): number {
  let known = 0;
  for (const row of pupils) if (row.photo_data || photos.photoOf(row.id) !== undefined) known++;
  return known;
}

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
  const { values: form, setValues: setForm, setField, bind } = useFormState<StudentForm>(defaultForm);
  const [photoLoading, setPhotoLoading] = useState(false);
  const [removal, setRemoval] = useState<EnrolledStudent | null>(null);
  const documents = usePupilDocuments();

  const writable = viewed && year?.status === "open";
  const noClass = viewed && !classes.loading && classes.rows.length === 0;
  const searchPupils = useMemo(() => pupilFilter(enrolled.rows), [enrolled.rows]);
  // The folders keep those of the previous search that did not change, so that they are not drawn again.
  const shownFolders = useRef<ClassFolder[]>([]);
  const folders = useMemo(
    () => (shownFolders.current = classFolders(classes.rows, searchPupils(search), shownFolders.current)),
    [classes.rows, searchPupils, search],
  );
  const searching = search.trim() !== "";
  // The folders come by steps as the page scrolls: a search opens every class that keeps a pupil,
  // and only the first few reach the view, from the folders' top down (the page's header and the
  // search box above them, where the last drawing left them).
  const foldersBox = useRef<HTMLDivElement>(null);
  const foldersPerStep = useMemo(() => {
    if (!searching) return folderStep;
    const view = window.innerHeight || assumedViewport;
    const foldersTop = foldersBox.current?.getBoundingClientRect().top ?? 0;
    return blocksFillingView(
      folders.map((folder) => folder.pupils.length),
      view - Math.min(Math.max(0, foldersTop), view / 2),
      openFolderChrome,
      pupilRowHeight,
    );
  }, [searching, folders]);
  const drawnFolders = useShownCount(folders.length, JSON.stringify([search, year?.id]), foldersPerStep);

  const toggleFolder = useCallback(
    (classId: number) =>
      setOpenFolders((current) => {
        const next = new Set(current);
        if (next.has(classId)) next.delete(classId);
        else next.add(classId);
        return next;
      }),
    [],
  );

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

  // The lines' pencil reaches the latest form handling without drawing the folders again.
  const latestEdit = useRef(openEdit);
  latestEdit.current = openEdit;
  const editFromRow = useCallback((row: EnrolledStudent) => latestEdit.current(row), []);

  const closeForm = () => {
    setFormOpen(false);
    setEditing(null);
  };

  const switchMode = (mode: Mode) => setForm((current) => ({ ...defaultForm(), mode, class_id: current.class_id }));

  const chooseStudent = (value: string) => {
    const chosen = choices.rows.find((choice) => String(choice.id) === value);
    setForm((current) => ({ ...current, existing_id: value, photo_data: chosen?.photo_data ?? "" }));
    if (!chosen) return;
    void photoOfRecord(chosen.id, chosen.has_photo, chosen.photo_data).then((photo) =>
      setForm((current) => (current.mode === "existing" && current.existing_id === value ? { ...current, photo_data: photo } : current)),
    );
  };

  const save = async () => {
    if (photoLoading) return;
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
      <SearchCard
        className="students-search"
        value={search}
        onChange={setSearch}
        placeholder="Nom, matricule, classe ou responsable…"
      />

      <ListState loading={enrolled.loading} empty={folders.length === 0} emptyTitle="Aucun élève inscrit">
        <div ref={foldersBox} className="student-folders">
          {folders.slice(0, drawnFolders.count).map((folder) => {
            const open = searching || openFolders.has(folder.schoolClass.id);
            return (
              <StudentFolder
                key={folder.schoolClass.id}
                folder={folder}
                open={open}
                onToggle={toggleFolder}
                photos={photos}
                photosKnown={open ? knownPhotos(photos, folder.pupils) : 0}
                writable={writable}
                onEdit={editFromRow}
                onRemove={setRemoval}
              />
            );
          })}
          <MoreOnScroll {...drawnFolders} />
        </div>
      </ListState>

      {formOpen ? (
        <FormModal
          wide
          className="student-form"
          title={form.mode === "edit" ? "Modifier l’élève" : "Inscription d’un élève"}
          subtitle={
            form.mode === "edit"
              ? "Modifiez la fiche et l’inscription de l’année affichée."
              : "Choisissez un nouvel élève ou réinscrivez une fiche existante."
          }
          onClose={closeForm}
          onSubmit={save}
          submitText="Enregistrer l’inscription"
          submitDisabled={photoLoading}
        >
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
              <SelectField
                label="Élève à réinscrire"
                required
                {...bind("existing_id")}
                onValue={chooseStudent}
                placeholder="Sélectionner…"
                choices={choices.rows}
                choiceValue={(choice) => String(choice.id)}
                choiceLabel={choiceLabel}
                choiceDisabled={(choice) => choice.enrolled_current_year === 1}
              />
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
              <TextField label="Matricule" required placeholder="ELV-0001" {...bind("registration_number")} />
              <TextField label="Nom" required {...bind("last_name")} />
              <TextField label="Prénom(s)" {...bind("first_name")} />
              <SelectField label="Sexe" placeholder="Non précisé" choices={pupilGenders} {...bind("gender")} />
              <TextField label="Date de naissance" type="date" {...bind("birth_date")} />
              <TextField label="Lieu de naissance" {...bind("birth_place")} />
              <TextField label="Responsable" {...bind("guardian_name")} />
              <TextField label="Téléphone responsable" {...bind("guardian_phone")} />
              <TextField label="Adresse" fieldClassName="span-2" {...bind("address")} />
            </div>
          )}

          <ImagePicker
            label="Photo de l’élève"
            image={form.photo_data}
            imageAlt="Aperçu de l’élève"
            choose={
              <>
                <Upload size={17} aria-hidden="true" /> Choisir une photo
              </>
            }
            compress={compressImage}
            onChange={setField("photo_data")}
            onError={(error) => notify(errorText(error), "error")}
          />

          <div className="form-grid compact">
            <ClassPicker required choices={classes.rows} {...bind("class_id")} />
            <TextField label="Date d’inscription" type="date" required {...bind("enrollment_date")} />
          </div>
        </FormModal>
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
