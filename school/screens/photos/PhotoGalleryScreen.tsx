import { Plus } from "lucide-react";
import { memo, useCallback, useMemo, useState } from "react";
import {
  Button,
  Card,
  ClassPicker,
  ConfirmDialog,
  EmptyState,
  ListState,
  Loading,
  MoreOnScroll,
  Page,
  SearchBox,
  SelectField,
  YearNotice,
  errorText,
  invokeHost,
  usePhotos,
  useQuery,
  useShownCount,
  type PhotoCache,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import {
  matchingStaff,
  matchingTeachers,
  galleryPupils,
  pickPupils,
  pupilSubtitle,
  teacherSubtitle,
  type AgeBand,
  type GalleryPupil,
  type GalleryPupilRow,
  type GalleryTeacherRow,
  type PupilFilters,
  type PupilSort,
  type StaffRow,
} from "./galleryRows";
import { pupilGenders } from "../students/studentRows";
import { PersonPhotoCard } from "./PersonPhotoCard";
import { StaffFormModal, blankStaffForm, importPersonPhoto, type StaffForm } from "./StaffFormModal";
import { useCardsFillingView } from "./useCardsFillingView";
import "./photos.css";

type PhotoKind = "staff" | "teacher" | "student";

const ageBands = [
  { id: "under6", name: "Moins de 6 ans" },
  { id: "6to10", name: "6 à 10 ans" },
  { id: "11to14", name: "11 à 14 ans" },
  { id: "15plus", name: "15 ans et plus" },
];

const pupilSorts = [
  { id: "class", name: "Classe" },
  { id: "gender", name: "Sexe" },
  { id: "age", name: "Âge" },
  { id: "name", name: "Nom" },
];
type ClassRow = { id: number; name: string };

export function PhotoGalleryScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const staff = useQuery<StaffRow>("photos.staff", {}, [refreshKey]);
  const teachers = useQuery<GalleryTeacherRow>("photos.teachers", {}, [refreshKey]);
  const pupils = useQuery<GalleryPupilRow>("photos.pupils", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const classes = useQuery<ClassRow>("photos.classes", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const [staffSearch, setStaffSearch] = useState("");
  const [editing, setEditing] = useState<StaffRow | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [deleting, setDeleting] = useState<StaffRow | null>(null);
  // Staff and teachers are global rows, yet a closed viewed year makes the whole screen read-only.
  const canEdit = year?.status !== "closed";

  const fail = (error: unknown) => notify(errorText(error), "error");

  // Staff first, then teachers, each in its query's order; worked out again only for new rows or
  // another search.
  const shownPeople = useMemo(
    () => [
      ...matchingStaff(staff.rows, staffSearch).map((row): StaffPerson => ({ kind: "staff", row })),
      ...matchingTeachers(teachers.rows, staffSearch).map((row): StaffPerson => ({ kind: "teacher", row })),
    ],
    [staff.rows, teachers.rows, staffSearch],
  );
  // The cards that fill the view are drawn first, the others as the end of the grid nears the
  // view; the same search keeps what is drawn across a reload.
  const staffGrid = useCardsFillingView();
  const drawnPeople = useShownCount(shownPeople.length, staffSearch, staffGrid.step);

  // The same from one drawing to the next, so that the pupils' card is not drawn again for it.
  const replacePhoto = useCallback(
    async (kind: PhotoKind, id: number, file: File | null) => {
      try {
        const photo = await importPersonPhoto(file);
        await invokeHost("photos.setPhoto", { kind, id, photo_data: photo });
        await refresh("Photo enregistrée.");
      } catch (error) {
        notify(errorText(error), "error");
      }
    },
    [refresh, notify],
  );

  const openForm = useCallback((row: StaffRow | null) => {
    setEditing(row);
    setFormOpen(true);
  }, []);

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
    if (shownPeople.length === 0) return <EmptyState title="Aucun personnel ne correspond à la recherche" />;
    return (
      <>
        <div className="photo-grid" ref={staffGrid.grid}>
          {/* Kept by their place, as the pupils' cards are: a key typed in the search changes what
              the cards show rather than making new ones. */}
          {shownPeople.slice(0, drawnPeople.count).map((person, slot) => (
            <PersonCard
              key={slot}
              {...person}
              canEdit={canEdit}
              onPhoto={replacePhoto}
              onEdit={openForm}
              onDelete={setDeleting}
            />
          ))}
        </div>
        <MoreOnScroll {...drawnPeople} />
      </>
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

      <GalleryPupilsCard
        year={year}
        rows={pupils.rows}
        loading={pupils.loading}
        classes={classes.rows}
        refreshKey={refreshKey}
        canEdit={canEdit}
        onPhoto={replacePhoto}
      />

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

type PhotoHandler = (kind: PhotoKind, id: number, file: File | null) => Promise<void>;

type StaffPerson = { kind: "staff"; row: StaffRow } | { kind: "teacher"; row: GalleryTeacherRow };

// A card of the staff's grid is drawn again only when its row or the year's state changes: a key
// typed in the staff search draws none of the cards it keeps in place. Staff and teachers share
// the component, so that a place that comes to show a teacher instead of a staff member keeps its
// card, and only loses the staff's actions.
const PersonCard = memo(function PersonCard({
  kind,
  row,
  canEdit,
  onPhoto,
  onEdit,
  onDelete,
}: StaffPerson & {
  canEdit: boolean;
  onPhoto: PhotoHandler;
  onEdit: (row: StaffRow) => void;
  onDelete: (row: StaffRow) => void;
}) {
  if (kind === "teacher") {
    return (
      <PersonPhotoCard
        item={row}
        subtitle={teacherSubtitle(row)}
        canEdit={canEdit}
        onPhoto={(file) => void onPhoto("teacher", row.id, file)}
      />
    );
  }
  return (
    <PersonPhotoCard
      item={row}
      subtitle={row.position}
      canEdit={canEdit}
      onPhoto={(file) => void onPhoto("staff", row.id, file)}
      onEdit={() => onEdit(row)}
      onDelete={() => onDelete(row)}
    />
  );
});

// A pupil's card is drawn again when its pupil, its photo (once it arrives) or the year's state
// changes, not for a key that leaves it showing the same pupil.
const PupilCard = memo(function PupilCard({
  pupil,
  canEdit,
  onPhoto,
  photos,
}: {
  pupil: GalleryPupil;
  canEdit: boolean;
  onPhoto: PhotoHandler;
  photos: PhotoCache;
  // The photo in the cache, which the card reads through `photos`.
  photo: string | undefined;
}) {
  return (
    <PersonPhotoCard
      item={pupil.row}
      subtitle={pupilSubtitle(pupil)}
      canEdit={canEdit}
      onPhoto={(file) => void onPhoto("student", pupil.row.id, file)}
      lazyPhoto={{ photos, id: pupil.row.id, hasPhoto: pupil.row.has_photo }}
    />
  );
});

type GalleryPupilsProps = {
  year: ScreenProps["activeYear"];
  rows: GalleryPupilRow[];
  loading: boolean;
  classes: ClassRow[];
  refreshKey: number;
  canEdit: boolean;
  onPhoto: PhotoHandler;
};

// The year's pupils with their search, filters and order. The card holds its own filters, so that
// a key typed in its search draws this card again and not the staff above it.
const GalleryPupilsCard = memo(function GalleryPupilsCard({
  year,
  rows,
  loading,
  classes,
  refreshKey,
  canEdit,
  onPhoto,
}: GalleryPupilsProps) {
  // Photos arriving draw this card again, where the cards that show them are.
  const photos = usePhotos("students.photos", refreshKey);
  const [filters, setFilters] = useState<PupilFilters>({ search: "", classId: "", gender: "", ageBand: "" });
  const [sort, setSort] = useState<PupilSort>("class");
  const filter = (key: keyof PupilFilters) => (value: string) => setFilters((current) => ({ ...current, [key]: value }));

  // Ages change only at midnight: they are worked out again for new rows or a new day, and the
  // pupils shown for new filters or order, not at each photo that arrives.
  const today = new Date().toDateString();
  const pupils = useMemo(() => galleryPupils(rows, new Date()), [rows, today]);
  const shown = useMemo(() => (year ? pickPupils(pupils, filters, sort) : []), [year, pupils, filters, sort]);
  // A long year draws its cards by steps; the same filters and order keep what is drawn across a
  // reload (after a photo is replaced, the card stays where it was).
  const pupilGrid = useCardsFillingView();
  const drawn = useShownCount(shown.length, JSON.stringify([filters, sort, year?.id]), pupilGrid.step);

  return (
      <Card title="Élèves" subtitle={shown.length + " élève(s) affiché(s)"} className="gallery-pupils">
        <SearchBox value={filters.search} onChange={filter("search")} placeholder="Rechercher un élève par nom…" />
        <div className="gallery-filters">
          <ClassPicker
            name="class_filter"
            placeholder="Toutes les classes"
            value={filters.classId}
            onValue={filter("classId")}
            choices={classes}
          />
          <SelectField
            label="Sexe"
            name="gender_filter"
            placeholder="Tous"
            value={filters.gender}
            onValue={filter("gender")}
            choices={pupilGenders}
          />
          <SelectField
            label="Tranche d’âge"
            name="age_filter"
            placeholder="Tous les âges"
            value={filters.ageBand}
            onValue={(value) => filter("ageBand")(value as AgeBand)}
            choices={ageBands}
          />
          <SelectField
            label="Trier par"
            name="sort"
            value={sort}
            onValue={(value) => setSort(value as PupilSort)}
            choices={pupilSorts}
          />
        </div>
        <ListState loading={loading} empty={shown.length === 0} emptyTitle="Aucun élève pour ces filtres">
          <div className="photo-grid" ref={pupilGrid.grid}>
            {/* Cards are kept by their place in the grid: a key typed in the search changes what the
                cards show instead of making new ones, which a window painted on the processor
                takes tens of milliseconds to draw; a card whose pupil stays is not drawn again. */}
            {shown.slice(0, drawn.count).map((pupil, slot) => (
              <PupilCard
                key={slot}
                pupil={pupil}
                canEdit={canEdit}
                onPhoto={onPhoto}
                photos={photos}
                photo={photos.photoOf(pupil.row.id)}
              />
            ))}
          </div>
        </ListState>
        {loading ? null : <MoreOnScroll {...drawn} />}
      </Card>
  );
});
