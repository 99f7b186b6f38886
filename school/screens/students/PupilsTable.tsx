import { Pencil, Trash2, UserRound } from "lucide-react";
import { LazyPhoto, formatDate, useRowsInView, type PhotoCache } from "../../../shell/kit";
import type { EnrolledStudent } from "./studentRows";

// Each pupil's line is as high as its photo frame, so that an open folder draws only the lines in
// view of the page: a search can open every class of the year at once.
export const pupilRowHeight = 68;

export type PupilsTableProps = {
  pupils: EnrolledStudent[];
  photos: PhotoCache;
  writable: boolean;
  onEdit: (row: EnrolledStudent) => void;
  onRemove: (row: EnrolledStudent) => void;
};

export function PupilsTable({ pupils, photos, writable, onEdit, onRemove }: PupilsTableProps) {
  const { ref, first, last, before, after } = useRowsInView<HTMLTableSectionElement>(pupils.length, pupilRowHeight);
  return (
    <div className="table-wrap student-folder-table">
      <table>
        <thead>
          <tr>
            <th>Photo</th>
            <th>Matricule</th>
            <th>Élève</th>
            <th>Naissance</th>
            <th>Responsable</th>
            <th>Téléphone</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody ref={ref}>
          {before > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: before }} /> : null}
          {pupils.slice(first, last).map((row) => (
            <tr key={row.enrollment_id} className="pupil-row windowed-row">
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
              <td className="student-name">
                <strong>{`${row.last_name} ${row.first_name ?? ""}`}</strong>
                <small>{row.gender ?? ""}</small>
              </td>
              <td>{formatDate(row.birth_date)}</td>
              <td>{row.guardian_name || "—"}</td>
              <td>{row.guardian_phone || "—"}</td>
              <td className="student-actions">
                {writable ? (
                  <div className="row-actions">
                    <button type="button" title="Modifier l’élève" aria-label="Modifier l’élève" onClick={() => onEdit(row)}>
                      <Pencil aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className="danger"
                      title="Supprimer l’élève"
                      aria-label="Supprimer l’élève"
                      onClick={() => onRemove(row)}
                    >
                      <Trash2 aria-hidden="true" />
                    </button>
                  </div>
                ) : null}
              </td>
            </tr>
          ))}
          {after > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: after }} /> : null}
        </tbody>
      </table>
    </div>
  );
}
