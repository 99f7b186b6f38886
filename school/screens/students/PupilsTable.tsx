import { ChevronDown, Folder, FolderOpen, UserRound } from "lucide-react";
import { memo } from "react";
import { Badge, DataTable, LazyPhoto, RowActions, formatDate, useRowsInView, type PhotoCache } from "../../../shell/kit";
import { headcountText, type ClassFolder, type EnrolledStudent } from "./studentRows";

// Each pupil's line is as high as its photo frame, so that an open folder draws only the lines in
// view of the page: a search can open every class of the year at once.
export const pupilRowHeight = 68;

const pupilsHead = ["Photo", "Matricule", "Élève", "Naissance", "Responsable", "Téléphone", "Actions"];

// What the lines of a folder need besides its pupils. `photosKnown` counts the folder's pupils
// whose photo the cache holds: the folders (memoised, like their lines) are drawn again when it
// changes, that is when the photos they wait for come.
type PupilActions = {
  photos: PhotoCache;
  photosKnown: number;
  writable: boolean;
  onEdit: (row: EnrolledStudent) => void;
  onRemove: (row: EnrolledStudent) => void;
};

export type PupilsTableProps = PupilActions & { pupils: EnrolledStudent[] };

export const PupilsTable = memo(function PupilsTable({ pupils, photos, writable, onEdit, onRemove }: PupilsTableProps) {
  const { ref, first, last, before, after } = useRowsInView<HTMLTableSectionElement>(pupils.length, pupilRowHeight);
  return (
    <DataTable wrapClassName="student-folder-table" head={pupilsHead} bodyRef={ref}>
      {before > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: before }} /> : null}
      {pupils.slice(first, last).map((row) => (
        <PupilRow
          key={row.enrollment_id}
          row={row}
          photo={row.photo_data || photos.photoOf(row.id)}
          photos={photos}
          writable={writable}
          onEdit={onEdit}
          onRemove={onRemove}
        />
      ))}
      {after > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: after }} /> : null}
    </DataTable>
  );
});

type PupilRowProps = Omit<PupilActions, "photosKnown"> & {
  row: EnrolledStudent;
  // The photo shown (or undefined while not loaded): a line is drawn again when it comes.
  photo: string | null | undefined;
};

const PupilRow = memo(function PupilRow({ row, photos, writable, onEdit, onRemove }: PupilRowProps) {
  const fullName = `${row.last_name} ${row.first_name ?? ""}`;
  return (
    <tr className="pupil-row windowed-row">
      <td>
        <LazyPhoto
          photos={photos}
          id={row.id}
          hasPhoto={row.has_photo}
          inline={row.photo_data}
          alt=""
          className="table-avatar"
          placeholder={<UserRound aria-hidden="true" />}
        />
      </td>
      <td>
        <code>{row.registration_number}</code>
      </td>
      <td className="student-name" title={fullName}>
        <strong>{fullName}</strong>
        <small>{row.gender ?? ""}</small>
      </td>
      <td>{formatDate(row.birth_date)}</td>
      <td className="student-guardian" title={row.guardian_name || undefined}>
        <span>{row.guardian_name || "—"}</span>
      </td>
      <td>{row.guardian_phone || "—"}</td>
      <td className="student-actions">
        {writable ? (
          <RowActions
            editLabel="Modifier l’élève"
            deleteLabel="Supprimer l’élève"
            onEdit={() => onEdit(row)}
            onDelete={() => onRemove(row)}
          />
        ) : null}
      </td>
    </tr>
  );
});

export type StudentFolderProps = PupilActions & {
  folder: ClassFolder;
  open: boolean;
  onToggle: (classId: number) => void;
};

// One class's folder: its header, and its table while open. A folder whose class, pupils, state
// and photos did not change is not drawn again when the search or another folder changes.
export const StudentFolder = memo(function StudentFolder({ folder, open, onToggle, ...lines }: StudentFolderProps) {
  const { schoolClass, pupils } = folder;
  const FolderIcon = open ? FolderOpen : Folder;
  return (
    <section className={open ? "student-folder expanded" : "student-folder"}>
      <button type="button" className="student-folder-header" aria-expanded={open} onClick={() => onToggle(schoolClass.id)}>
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
      {open ? <PupilsTable pupils={pupils} {...lines} /> : null}
    </section>
  );
});
