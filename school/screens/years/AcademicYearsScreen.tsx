import { CalendarDays, Lock, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Badge,
  Button,
  Card,
  ConfirmDialog,
  FormModal,
  ListState,
  Page,
  TextField,
  errorText,
  formatDate,
  invokeHost,
  useBusy,
  useFormState,
  useQuery,
} from "../../../shell/kit";
import type { AcademicYear, ScreenProps } from "../../../shell/page/screenProps";
import "./years.css";

type YearForm = { label: string; start_date: string; end_date: string };
type PendingAction = { kind: "close" | "delete"; year: AcademicYear };
type Activation = { year: AcademicYear; activated: boolean };

const blankForm: YearForm = { label: "", start_date: "", end_date: "" };

export function AcademicYearsScreen({ user, actualActiveYear, viewedYear, onViewYear, refresh, refreshKey, notify }: ScreenProps) {
  const years = useQuery<AcademicYear>("years.list", {}, [refreshKey]);
  const [formOpen, setFormOpen] = useState(false);
  const { values: form, setValues: setForm, bind } = useFormState<YearForm>(blankForm);
  const [pending, setPending] = useState<PendingAction | null>(null);
  // One activation at a time, as the forms save once.
  const activation = useBusy();
  const isDirector = user.role === "directeur";

  const fail = (error: unknown) => notify(errorText(error), "error");

  const create = async () => {
    try {
      const year = await invokeHost<AcademicYear>("years.create", form);
      setFormOpen(false);
      setForm(blankForm);
      await refresh("Année scolaire créée.", { viewYearId: year.id });
      await years.reload();
    } catch (error) {
      fail(error);
    }
  };

  const activate = async (year: AcademicYear) => {
    try {
      const answer = await invokeHost<Activation>("years.activate", { id: year.id });
      if (!answer.activated) {
        onViewYear(answer.year);
        return;
      }
      await refresh("Année scolaire activée.", { viewYearId: answer.year.id });
    } catch (error) {
      fail(error);
    }
  };

  const closeYear = async (year: AcademicYear) => {
    try {
      const closed = await invokeHost<AcademicYear>("years.close", { id: year.id });
      setPending(null);
      await refresh("L’année " + closed.label + " est maintenant clôturée et reste consultable.", { viewYearId: closed.id });
    } catch (error) {
      fail(error);
    }
  };

  const deleteYear = async (year: AcademicYear) => {
    try {
      const deleted = await invokeHost<AcademicYear>("years.delete", { id: year.id });
      setPending(null);
      await refresh("L’année " + deleted.label + " et toutes ses données ont été supprimées.");
    } catch (error) {
      fail(error);
    }
  };

  return (
    <Page
      title="Années scolaires"
      subtitle="Chaque année conserve ses propres classes, inscriptions, notes et finances."
      actions={
        <Button type="button" icon={Plus} onClick={() => setFormOpen(true)}>
          Nouvelle année
        </Button>
      }
    >
      <div className="notice info">
        {"Une seule année ouverte sert d’année active. Le bouton « Consulter » affiche une archive clôturée sans remplacer " +
          "ni désactiver l’année active."}
      </div>

      <ListState loading={years.loading} empty={years.rows.length === 0} emptyTitle="Aucune année scolaire">
        <div className="year-grid">
          {years.rows.map((year) => (
            <YearCard
              key={year.id}
              year={year}
              isActive={actualActiveYear?.id === year.id}
              isViewed={viewedYear?.id === year.id}
              isDirector={isDirector}
              onView={() => onViewYear(year)}
              onActivate={() => void activation.run(() => activate(year))}
              onAskClose={() => setPending({ kind: "close", year })}
              onAskDelete={() => setPending({ kind: "delete", year })}
            />
          ))}
        </div>
      </ListState>

      {formOpen ? (
        <FormModal
          title="Nouvelle année scolaire"
          subtitle="Le libellé doit être unique, par exemple 2026–2027."
          onClose={() => setFormOpen(false)}
          onSubmit={create}
          submitText="Créer"
        >
          <TextField label="Libellé" required autoFocus placeholder="2026–2027" {...bind("label")} />
          <div className="form-grid">
            <TextField label="Date de début" type="date" required {...bind("start_date")} />
            <TextField label="Date de fin" type="date" required {...bind("end_date")} />
          </div>
        </FormModal>
      ) : null}

      {pending?.kind === "close" ? (
        <ConfirmDialog
          title={"Clôturer " + pending.year.label + " ?"}
          message="Toutes les données de cette année passeront en consultation seule. Cette opération protège les archives contre toute modification."
          confirmText="Clôturer l’année"
          onConfirm={() => closeYear(pending.year)}
          onClose={() => setPending(null)}
        />
      ) : null}

      {pending?.kind === "delete" ? (
        <ConfirmDialog
          danger
          title={"Supprimer " + pending.year.label + " ?"}
          message="Les classes, inscriptions, notes, activités, paiements, dépenses et paies de cette année seront définitivement supprimés. Une fiche élève n’est conservée que si elle est aussi inscrite dans une autre année ; les fiches professeurs restent disponibles."
          confirmText="Tout supprimer"
          onConfirm={() => deleteYear(pending.year)}
          onClose={() => setPending(null)}
        />
      ) : null}
    </Page>
  );
}

type YearCardProps = {
  year: AcademicYear;
  isActive: boolean;
  isViewed: boolean;
  isDirector: boolean;
  onView: () => void;
  onActivate: () => void;
  onAskClose: () => void;
  onAskDelete: () => void;
};

function YearCard({ year, isActive, isViewed, isDirector, onView, onActivate, onAskClose, onAskDelete }: YearCardProps) {
  const closed = year.status === "closed";
  const Icon = closed ? Lock : CalendarDays;
  return (
    <Card className={isViewed ? "selected-card" : ""}>
      <div className="year-card" data-year-id={year.id}>
        <div className="year-icon">
          <Icon aria-hidden="true" />
        </div>
        <div className="year-info">
          <div className="year-title">
            <h3>{year.label}</h3>
            {isActive ? <Badge tone="success">Année active</Badge> : null}
            {isViewed && !isActive ? <Badge tone="blue">En consultation</Badge> : null}
          </div>
          <p>{formatDate(year.start_date) + " — " + formatDate(year.end_date)}</p>
          {closed ? <Badge tone="neutral">Clôturée</Badge> : <Badge tone="blue">Ouverte</Badge>}
        </div>
        <div className="year-actions">
          {closed && !isViewed ? (
            <Button type="button" variant="secondary" onClick={onView}>
              Consulter
            </Button>
          ) : null}
          {!closed && !isActive ? (
            <Button type="button" variant="secondary" onClick={onActivate}>
              Activer
            </Button>
          ) : null}
          {!closed && isActive && !isViewed ? (
            <Button type="button" variant="secondary" onClick={onView}>
              Afficher l’année active
            </Button>
          ) : null}
          {isDirector && !closed ? (
            <Button type="button" variant="ghost" icon={Lock} onClick={onAskClose}>
              Clôturer
            </Button>
          ) : null}
          {isDirector ? (
            <Button type="button" variant="danger-ghost" icon={Trash2} onClick={onAskDelete}>
              Supprimer
            </Button>
          ) : null}
        </div>
      </div>
    </Card>
  );
}
