import { Banknote, CalendarDays, GraduationCap, School, Users } from "lucide-react";
import {
  Badge,
  Card,
  EmptyState,
  Loading,
  Page,
  StatCard,
  YearNotice,
  formatAriary,
  formatDate,
  toNumberOrZero,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./dashboard.css";

// The year's figures as C++ answers them; the director alone receives expenses, payroll and balance.
export type DashboardFigures = {
  students?: number;
  teachers?: number;
  classes?: number;
  income?: number;
  expenses?: number;
  payroll?: number;
  balance?: number;
};

export type PaymentLine = {
  id: number;
  payment_date: string;
  amount: number;
  method: string;
  student: string | null;
  category: string;
};

export type ComingEvent = {
  id: number;
  title: string;
  category: string | null;
  event_date: string;
  location: string | null;
  description: string | null;
};

const count = (value: unknown) => String(Math.trunc(toNumberOrZero(value)));

export function DashboardScreen({ user, activeYear: year, refreshKey }: ScreenProps) {
  const args = { yearId: year?.id ?? 0 };
  const enabled = Boolean(year);
  const figures = useQuery<DashboardFigures>("dashboard.figures", args, [refreshKey], enabled);
  const payments = useQuery<PaymentLine>("dashboard.latestPayments", args, [refreshKey], enabled);
  const events = useQuery<ComingEvent>("dashboard.nextEvents", args, [refreshKey], enabled);
  const director = user.role === "directeur";
  const row = figures.rows[0] ?? {};
  const income = toNumberOrZero(row.income);
  const balance = toNumberOrZero(row.balance);

  return (
    <Page
      title="Tableau de bord"
      subtitle={year ? "Vue d’ensemble de l’année " + year.label : "Commencez par créer une année scolaire."}
    >
      <YearNotice year={year} />
      {year && figures.loading ? (
        <Loading />
      ) : (
        <>
          <div className="stats-grid">
            <StatCard label="Élèves inscrits" value={count(row.students)} icon={GraduationCap} tone="green" />
            <StatCard label="Professeurs actifs" value={count(row.teachers)} icon={Users} tone="blue" />
            <StatCard label="Classes" value={count(row.classes)} icon={School} tone="purple" />
            {director ? (
              <StatCard
                label="Solde de l’année"
                value={formatAriary(balance)}
                icon={Banknote}
                tone={balance >= 0 ? "cyan" : "red"}
              />
            ) : (
              <StatCard label="Paiements reçus" value={formatAriary(income)} icon={Banknote} tone="cyan" />
            )}
          </div>

          <div className="dashboard-grid">
            <Card
              title={director ? "Situation financière" : "Situation des encaissements"}
              subtitle={
                director ? "Encaissements et décaissements de l’année affichée" : "Paiements enregistrés pour l’année affichée"
              }
            >
              <div className="finance-summary">
                <div>
                  <span>Paiements reçus</span>
                  <strong className="positive">{formatAriary(income)}</strong>
                </div>
                {director ? (
                  <>
                    <div>
                      <span>Dépenses générales</span>
                      <strong>{formatAriary(row.expenses)}</strong>
                    </div>
                    <div>
                      <span>Salaires nets</span>
                      <strong>{formatAriary(row.payroll)}</strong>
                    </div>
                    <div className="total">
                      <span>Solde</span>
                      <strong>{formatAriary(balance)}</strong>
                    </div>
                  </>
                ) : null}
              </div>
            </Card>

            <Card title="Derniers paiements" subtitle="Les six encaissements les plus récents">
              {payments.rows.length === 0 ? (
                <EmptyState title="Aucun paiement" text="Les nouveaux paiements apparaîtront ici." />
              ) : (
                <ul className="activity-list">
                  {payments.rows.map((line) => (
                    <li key={line.id}>
                      <span className="activity-dot" aria-hidden="true" />
                      <div title={line.student ?? undefined}>
                        <strong>{line.student}</strong>
                        <small>{line.category + " · " + formatDate(line.payment_date)}</small>
                      </div>
                      <span>{formatAriary(line.amount)}</span>
                    </li>
                  ))}
                </ul>
              )}
            </Card>
          </div>

          <Card
            title="Prochains événements de l’école"
            subtitle="Calendrier de l’année scolaire affichée"
            className="dashboard-events-card"
          >
            {events.rows.length === 0 ? (
              <EmptyState title="Aucun événement à venir" text="Ajoutez un événement depuis le module dédié." />
            ) : (
              <div className="dashboard-events">
                {events.rows.map((event) => (
                  <article key={event.id}>
                    <div>
                      <CalendarDays size={20} aria-hidden="true" />
                      <span>{formatDate(event.event_date)}</span>
                    </div>
                    <div>
                      <Badge tone="blue">{event.category || "Événement"}</Badge>
                      <strong>{event.title}</strong>
                      <small>{event.location || event.description || "Événement scolaire"}</small>
                    </div>
                  </article>
                ))}
              </div>
            )}
          </Card>
        </>
      )}
    </Page>
  );
}
