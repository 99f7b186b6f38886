import { ClipboardCheck, FileDown, Plus, Users } from "lucide-react";
import { useState } from "react";
import {
  Badge,
  Button,
  Card,
  ListState,
  Page,
  YearNotice,
  errorText,
  formatAriary,
  formatDate,
  invokeHost,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { saveDocument } from "../../documents/saveDocument";
import { ActivityForm, emptyDraft, type ActivityDraft } from "./ActivityForm";
import type { ActivityRow, YearEnrollment } from "./activityRows";
import { ParticipantsDialog } from "./ParticipantsDialog";
import "./activities.css";

function dates(row: ActivityRow): string {
  const start = formatDate(row.start_date ?? "");
  return row.end_date ? start + " — " + formatDate(row.end_date) : start;
}

export function ActivitiesScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const yearArgs = { yearId: year?.id ?? 0 };
  const activities = useQuery<ActivityRow>("activities.list", yearArgs, [refreshKey], Boolean(year));
  const enrollments = useQuery<YearEnrollment>("activities.enrollments", yearArgs, [refreshKey], Boolean(year));
  const writable = Boolean(year) && year?.status === "open";

  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<ActivityDraft>(emptyDraft);

  const [dialog, setDialog] = useState<ActivityRow | null>(null);
  const [selection, setSelection] = useState<number[]>([]);
  const [search, setSearch] = useState("");
  const [opening, setOpening] = useState(false);
  const saving = useBusy();
  const printing = useBusy();

  const fail = (error: unknown) => notify(errorText(error), "error");

  // The draft stays as typed after a creation: the next form opens with it.
  const createActivity = async () => {
    try {
      await invokeHost("activities.create", {
        yearId: year?.id ?? null,
        name: draft.name,
        category: draft.category,
        start_date: draft.start_date,
        end_date: draft.end_date,
        fee: draft.fee.trim() === "" ? null : Number(draft.fee),
        description: draft.description,
      });
      setFormOpen(false);
      await refresh("Activité créée.");
    } catch (error) {
      fail(error);
    }
  };

  const openParticipants = async (activity: ActivityRow) => {
    setOpening(true);
    try {
      const ids = await invokeHost<number[]>("activities.participants", { activityId: activity.id });
      setSelection([...new Set(ids)]);
      setSearch("");
      setDialog(activity);
    } catch (error) {
      fail(error);
    } finally {
      setOpening(false);
    }
  };

  const saveParticipants = async () => {
    if (!dialog) return;
    try {
      const answer = await invokeHost<{ total: number }>("activities.saveParticipants", {
        activityId: dialog.id,
        enrollmentIds: selection,
      });
      setDialog(null);
      await refresh(answer.total + " participant(s) enregistré(s).");
    } catch (error) {
      fail(error);
    }
  };

  const printActivitiesReport = async () => {
    if (!year) return;
    await saveDocument("activities.report", { yearId: year.id }, notify, {
      success: "Rapport détaillé des activités généré.",
    });
  };

  return (
    <Page
      title="Activités parascolaires"
      subtitle="Clubs, sorties, sports et événements liés à l’année scolaire."
      actions={
        <>
          <Button
            type="button"
            variant="secondary"
            icon={FileDown}
            disabled={!year || activities.rows.length === 0 || printing.busy}
            onClick={() => void printing.run(printActivitiesReport)}
          >
            {printing.busy ? "Génération…" : "Générer le PDF détaillé"}
          </Button>
          <Button type="button" icon={Plus} disabled={!writable} onClick={() => setFormOpen(true)}>
            Nouvelle activité
          </Button>
        </>
      }
    >
      <YearNotice year={year} />
      <ListState loading={activities.loading} empty={activities.rows.length === 0} emptyTitle="Aucune activité">
        <div className="cards-grid">
          {activities.rows.map((row) => (
            <Card key={row.id} className="activity-card">
              <div className="activity-card-top">
                <div className="activity-card-icon">
                  <ClipboardCheck aria-hidden="true" />
                </div>
                <Badge tone="blue">{row.category || "Activité"}</Badge>
              </div>
              <h3>{row.name}</h3>
              <p className="activity-description">{row.description || "Aucune description"}</p>
              <div className="meta-row">
                <span>{dates(row)}</span>
                <strong>{formatAriary(row.fee)}</strong>
              </div>
              <Button
                type="button"
                variant="secondary"
                icon={Users}
                disabled={!writable || opening}
                onClick={() => void openParticipants(row)}
              >
                {opening ? "Ouverture…" : row.participants + " participant(s)"}
              </Button>
            </Card>
          ))}
        </div>
      </ListState>

      {formOpen ? (
        <ActivityForm
          draft={draft}
          onChange={setDraft}
          onSubmit={createActivity}
          onClose={() => setFormOpen(false)}
        />
      ) : null}

      {dialog ? (
        <ParticipantsDialog
          activity={dialog}
          enrollments={enrollments.rows}
          selection={selection}
          onSelectionChange={setSelection}
          search={search}
          onSearchChange={setSearch}
          saving={saving.busy}
          onSave={() => void saving.run(saveParticipants)}
          onClose={() => setDialog(null)}
        />
      ) : null}
    </Page>
  );
}
