import { Badge, EmptyState, FormActions, Modal, SearchBox } from "../../../shell/kit";
import { participantGroups, toggled, type ActivityRow, type YearEnrollment } from "./activityRows";

export type ParticipantsDialogProps = {
  activity: ActivityRow;
  enrollments: YearEnrollment[];
  selection: number[];
  onSelectionChange: (selection: number[]) => void;
  search: string;
  onSearchChange: (search: string) => void;
  saving: boolean;
  onSave: () => void;
  onClose: () => void;
};

// The participants of one activity, chosen among the year's pupils grouped by class. The search
// only hides pupils: the ticked ones stay in the selection.
export function ParticipantsDialog({
  activity,
  enrollments,
  selection,
  onSelectionChange,
  search,
  onSearchChange,
  saving,
  onSave,
  onClose,
}: ParticipantsDialogProps) {
  const groups = participantGroups(enrollments, search);
  return (
    <Modal
      wide
      title={"Participants · " + activity.name}
      subtitle={selection.length + " élève(s) sélectionné(s)"}
      onClose={() => {
        if (!saving) onClose();
      }}
    >
      <div className="participants-dialog">
        <SearchBox
          value={search}
          onChange={onSearchChange}
          placeholder="Rechercher un élève, un matricule ou une classe…"
        />
        {enrollments.length === 0 ? (
          <EmptyState title="Aucun élève inscrit" text="Inscrivez d’abord des élèves dans l’année active." />
        ) : groups.length === 0 ? (
          <EmptyState title="Aucun élève trouvé" />
        ) : (
          <div className="participant-groups">
            {groups.map((group) => (
              <section key={group.className} className="participant-group">
                <header>
                  <strong>{group.className}</strong>
                  <Badge tone="blue">{group.pupils.length}</Badge>
                </header>
                <div className="check-grid">
                  {group.pupils.map((pupil) => (
                    <label key={pupil.enrollment_id} className="check-card">
                      <input
                        type="checkbox"
                        checked={selection.includes(pupil.enrollment_id)}
                        onChange={(event) =>
                          onSelectionChange(toggled(selection, pupil.enrollment_id, event.target.checked))
                        }
                      />
                      <span>
                        <strong>
                          {pupil.last_name} {pupil.first_name ?? ""}
                        </strong>
                        <small>{pupil.registration_number}</small>
                      </span>
                    </label>
                  ))}
                </div>
              </section>
            ))}
          </div>
        )}
        <FormActions
          onCancel={onClose}
          onConfirm={onSave}
          busy={saving}
          submitText={saving ? "Enregistrement…" : "Enregistrer les participants"}
        />
      </div>
    </Modal>
  );
}
