import { Plus } from "lucide-react";
import { useMemo, useState } from "react";
import {
  Button,
  Card,
  ConfirmDialog,
  EmptyState,
  Field,
  Loading,
  MoreOnScroll,
  Page,
  SearchBox,
  SelectInput,
  YearNotice,
  errorText,
  invokeHost,
  usePhotos,
  useQuery,
  useShownCount,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import {
  matchingStaff,
  matchingTeachers,
  pupilSubtitle,
  shownPupils,
  teacherSubtitle,
  type AgeBand,
  type GalleryPupilRow,
  type GalleryTeacherRow,
  type PupilFilters,
  type PupilSort,
  type StaffRow,
} from "./galleryRows";
import { PersonPhotoCard } from "./PersonPhotoCard";
import { StaffFormModal, blankStaffForm, importPersonPhoto, type StaffForm } from "./StaffFormModal";
import "./photos.css";

type PhotoKind = "staff" | "teacher" | "student";
type ClassRow = { id: number; name: string };

export function PhotoGalleryScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const staff = useQuery<StaffRow>("photos.staff", {}, [refreshKey]);
  const teachers = useQuery<GalleryTeacherRow>("photos.teachers", {}, [refreshKey]);
  const pupils = useQuery<GalleryPupilRow>("photos.pupils", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const classes = useQuery<ClassRow>("photos.classes", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const pupilPhotos = usePhotos("students.photos", refreshKey);
  const [staffSearch, setStaffSearch] = useState("");
  const [filters, setFilters] = useState<PupilFilters>({ search: "", classId: "", gender: "", ageBand: "" });
  const [sort, setSort] = useState<PupilSort>("class");
  const [editing, setEditing] = useState<StaffRow | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [deleting, setDeleting] = useState<StaffRow | null>(null);
  // Staff and teachers are global rows, yet a closed viewed year makes the whole screen read-only.
  const canEdit = year?.status !== "closed";

  const fail = (error: unknown) => notify(errorText(error), "error");
  const filter = (key: keyof PupilFilters) => (value: string) => setFilters((current) => ({ ...current, [key]: value }));

  const now = new Date();
  // Ages change only at midnight: the pupils shown are worked out again for new rows, filters,
  // order or day, not at each photo that arrives.
  const today = now.toDateString();
  const shownStaff = matchingStaff(staff.rows, staffSearch);
  const shownTeachers = matchingTeachers(teachers.rows, staffSearch);
  const shown = useMemo(
    () => (year ? shownPupils(pupils.rows, filters, sort, new Date()) : []),
    [year, pupils.rows, filters, sort, today],
  );
  // A long year draws its cards by steps; the same filters and order keep what is drawn across a
  // reload (after a photo is replaced, the card stays where it was).
  const drawn = useShownCount(shown.length, JSON.stringify([filters, sort, year?.id]));

  const replacePhoto = async (kind: PhotoKind, id: number, file: File | null) => {
    try {
      const photo = await importPersonPhoto(file);
      await invokeHost("photos.setPhoto", { kind, id, photo_data: photo });
      await refresh("Photo enregistrée.");
    } catch (error) {
      fail(error);
    }
  };

  const openForm = (row: StaffRow | null) => {
    setEditing(row);
    setFormOpen(true);
  };

  const saveStaff = async (form: StaffForm) => {
    try {
      await invokeHost("photos.saveStaff", { id: editing?.id ?? null, ...form });
      const message = editing ? "Fiche du personnel modifiée." : "Personnel ajouté à la galerie.";
      setFormOpen(false);
      setEditing(null);
      await refresh(message);
    } catch (error) {
      fail(error);
    }
  };

  const removeStaff = async (row: StaffRow) => {
    try {
      await invokeHost("photos.deleteStaff", { id: row.id });
      setDeleting(null);
      await refresh("Fiche du personnel supprimée.");
    } catch (error) {
      fail(error);
    }
  };

  const staffContent = () => {
    if (staff.loading || teachers.loading) return <Loading />;
    if (staff.rows.length === 0 && teachers.rows.length === 0) return <EmptyState title="Aucune photo du personnel" />;
    if (shownStaff.length === 0 && shownTeachers.length === 0) {
      return <EmptyState title="Aucun personnel ne correspond à la recherche" />;
    }
    return (
      <div className="photo-grid">
        {shownStaff.map((row) => (
          <PersonPhotoCard
            key={"staff-" + row.id}
            item={row}
            subtitle={row.position}
            canEdit={canEdit}
            onPhoto={(file) => void replacePhoto("staff", row.id, file)}
            onEdit={() => openForm(row)}
            onDelete={() => setDeleting(row)}
          />
        ))}
        {shownTeachers.map((row) => (
          <PersonPhotoCard
            key={"teacher-" + row.id}
            item={row}
            subtitle={teacherSubtitle(row)}
            canEdit={canEdit}
            onPhoto={(file) => void replacePhoto("teacher", row.id, file)}
          />
        ))}
      </div>
    );
  };

  return (
    <Page
      title="Galerie des photos"
      subtitle="Personnel de l’établissement et élèves de l’année affichée."
      actions={
        <Button type="button" icon={Plus} disabled={!canEdit} onClick={() => openForm(null)}>
          Ajouter un personnel
        </Button>
      }
    >
      <YearNotice year={year} />

      <Card
        title="Personnel administratif et éducatif"
        subtitle="Directeur, secrétaire, enseignants, gardien, planton et autres fonctions."
        className="gallery-staff"
      >
        <SearchBox value={staffSearch} onChange={setStaffSearch} placeholder="Rechercher un personnel par nom ou fonction…" />
        {staffContent()}
      </Card>

      <Card title="Élèves" subtitle={shown.length + " élève(s) affiché(s)"} className="gallery-pupils">
        <SearchBox value={filters.search} onChange={filter("search")} placeholder="Rechercher un élève par nom…" />
        <div className="gallery-filters">
          <Field label="Classe">
            <SelectInput name="class_filter" value={filters.classId} onChange={(event) => filter("classId")(event.target.value)}>
              <option value="">Toutes les classes</option>
              {classes.rows.map((row) => (
                <option key={row.id} value={String(row.id)}>
                  {row.name}
                </option>
              ))}
            </SelectInput>
          </Field>
          <Field label="Sexe">
            <SelectInput name="gender_filter" value={filters.gender} onChange={(event) => filter("gender")(event.target.value)}>
              <option value="">Tous</option>
              <option value="Féminin">Féminin</option>
              <option value="Masculin">Masculin</option>
            </SelectInput>
          </Field>
          <Field label="Tranche d’âge">
            <SelectInput
              name="age_filter"
              value={filters.ageBand}
              onChange={(event) => filter("ageBand")(event.target.value as AgeBand)}
            >
              <option value="">Tous les âges</option>
              <option value="under6">Moins de 6 ans</option>
              <option value="6to10">6 à 10 ans</option>
              <option value="11to14">11 à 14 ans</option>
              <option value="15plus">15 ans et plus</option>
            </SelectInput>
          </Field>
          <Field label="Trier par">
            <SelectInput name="sort" value={sort} onChange={(event) => setSort(event.target.value as PupilSort)}>
              <option value="class">Classe</option>
              <option value="gender">Sexe</option>
              <option value="age">Âge</option>
              <option value="name">Nom</option>
            </SelectInput>
          </Field>
        </div>
        {pupils.loading ? (
          <Loading />
        ) : shown.length === 0 ? (
          <EmptyState title="Aucun élève pour ces filtres" />
        ) : (
          <div className="photo-grid">
            {shown.slice(0, drawn.count).map((row) => (
              <PersonPhotoCard
                key={row.enrollment_id}
                item={row}
                subtitle={pupilSubtitle(row, now)}
                canEdit={canEdit}
                onPhoto={(file) => void replacePhoto("student", row.id, file)}
                lazyPhoto={{ photos: pupilPhotos, id: row.id, hasPhoto: row.has_photo }}
              />
            ))}
          </div>
        )}
        {pupils.loading ? null : <MoreOnScroll {...drawn} />}
      </Card>

      {formOpen ? (
        <StaffFormModal
          editing={editing !== null}
          initial={
            editing
              ? {
                  full_name: editing.full_name,
                  position: editing.position,
                  phone: editing.phone ?? "",
                  email: editing.email ?? "",
                  photo_data: editing.photo_data ?? "",
                }
              : blankStaffForm
          }
          onSave={saveStaff}
          onClose={() => setFormOpen(false)}
          onError={(message) => notify(message, "error")}
        />
      ) : null}

      {deleting ? (
        <ConfirmDialog
          danger
          title={"Supprimer " + deleting.full_name + " ?"}
          message="La fiche et sa photo seront supprimées de la galerie."
          confirmText="Supprimer"
          onConfirm={() => removeStaff(deleting)}
          onClose={() => setDeleting(null)}
        />
      ) : null}
    </Page>
  );
}
