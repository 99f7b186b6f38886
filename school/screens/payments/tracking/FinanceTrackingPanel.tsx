import { Banknote, CalendarRange, Receipt, TrendingUp } from "lucide-react";
import { useMemo, useState } from "react";
import {
  Badge,
  Button,
  Card,
  DataTable,
  EmptyState,
  Loading,
  MoreOnScroll,
  StatCard,
  TextField,
  YearNotice,
  formatAriary,
  unpackedAnswer,
  useQuery,
  useShownCount,
} from "../../../../shell/kit";
import type { AcademicYear } from "../../../../shell/page/screenProps";
import type { FeeTrackingRow, FinanceAnswer, FinanceFigures, MonthMovement, PupilDue } from "./financeTracking";
import "./financeTracking.css";

export type FinanceTrackingPanelProps = {
  year: AcademicYear | null;
  refreshKey: number;
};

// The "Suivi financier" tab: every figure comes from C++ for the chosen period; the panel writes nothing.
export function FinanceTrackingPanel({ year, refreshKey }: FinanceTrackingPanelProps) {
  // The period is set from the viewed year when the panel is first shown and then left to the user.
  const [from, setFrom] = useState(year?.start_date ?? "");
  const [to, setTo] = useState(year?.end_date ?? "");
  const summary = useQuery<FinanceAnswer>("financeTracking.summary", { yearId: year?.id ?? 0, from, to }, [refreshKey]);
  const answer = summary.rows[0];
  const figures = useMemo<FinanceFigures | undefined>(
    () => answer && { ...answer, pupils: unpackedAnswer(answer.pupils) as PupilDue[] },
    [answer],
  );

  const wholeYear = () => {
    setFrom(year?.start_date ?? "");
    setTo(year?.end_date ?? "");
  };

  return (
    <>
      <YearNotice year={year} />
      <Card title="Période analysée" subtitle="Les champs restent modifiables à tout moment.">
        <div className="financial-filters">
          <TextField label="Du" type="date" value={from} onValue={setFrom} />
          <TextField label="Au" type="date" value={to} onValue={setTo} />
          <Button type="button" variant="ghost" onClick={wholeYear}>
            Toute l’année
          </Button>
        </div>
        {figures?.reversedPeriod ? (
          <div className="notice warning">La date de début est après la date de fin. Corrigez l’une des deux dates.</div>
        ) : null}
      </Card>

      {figures ? <Figures figures={figures} /> : <Loading />}
    </>
  );
}

function Figures({ figures }: { figures: FinanceFigures }) {
  return (
    <>
      <Tiles figures={figures} />
      <div className="split-grid financial-grids">
        <Card title="Suivi par type de frais" subtitle="Montants théoriques, encaissés et restants.">
          {figures.fees.length === 0 ? <EmptyState title="Aucun type de frais" /> : <FeeTable rows={figures.fees} />}
        </Card>
        <Card title="Évolution mensuelle" subtitle="Mouvements compris dans la période choisie.">
          {figures.months.length === 0 ? (
            <EmptyState title="Aucun mouvement" />
          ) : (
            <MonthTable rows={figures.months} director={figures.director} />
          )}
        </Card>
      </div>
      <Card
        title="Situation par élève"
        subtitle="Estimation fondée sur les types de frais, leur fréquence et les activités auxquelles l’élève participe."
      >
        {figures.pupils.length === 0 ? <EmptyState title="Aucun élève inscrit" /> : <PupilTable rows={figures.pupils} />}
      </Card>
      <div className="notice info">
        Le « reste estimé » est un outil de suivi : il utilise les montants indicatifs des types de frais, leur fréquence sur
        l’année et les inscriptions aux activités. Les paiements restent les écritures comptables de référence.
      </div>
    </>
  );
}

function Tiles({ figures }: { figures: FinanceFigures }) {
  const balance = figures.balance ?? 0;
  return (
    <div className="stats-grid finance-tracking-tiles">
      <StatCard label="Encaissements de la période" value={formatAriary(figures.income)} icon={Banknote} tone="green" />
      <StatCard
        label="Reste annuel estimé"
        value={formatAriary(figures.remaining)}
        icon={Receipt}
        tone={figures.remaining !== 0 ? "red" : "cyan"}
        detail={figures.pupilCount + " élève(s)"}
      />
      {figures.director ? (
        <>
          <StatCard label="Dépenses + salaires" value={formatAriary(figures.spending)} icon={CalendarRange} tone="purple" />
          <StatCard
            label="Solde de la période"
            value={formatAriary(balance)}
            icon={TrendingUp}
            tone={balance >= 0 ? "cyan" : "red"}
          />
        </>
      ) : (
        <>
          <StatCard label="Objectif annuel estimé" value={formatAriary(figures.target)} icon={CalendarRange} tone="purple" />
          <StatCard label="Recouvrement annuel" value={figures.recovery} icon={TrendingUp} tone="cyan" />
        </>
      )}
    </div>
  );
}

function FeeTable({ rows }: { rows: FeeTrackingRow[] }) {
  return (
    <DataTable embedded wrapClassName="fee-tracking-table" head={["Libellé", "Prévu", "Encaissé", "Reste"]}>
      {rows.map((row) => (
        <tr key={row.kind + "-" + row.id}>
          <td>
            <strong>{row.label}</strong>
            <small>{row.type}</small>
          </td>
          <td>{formatAriary(row.expected)}</td>
          <td className="positive">{formatAriary(row.collected)}</td>
          <td>{formatAriary(row.remaining)}</td>
        </tr>
      ))}
    </DataTable>
  );
}

function MonthTable({ rows, director }: { rows: MonthMovement[]; director: boolean }) {
  return (
    <DataTable
      embedded
      wrapClassName="month-tracking-table"
      head={director ? ["Mois", "Entrées", "Sorties", "Solde"] : ["Mois", "Entrées"]}
    >
      {rows.map((row) => (
        <tr key={row.month}>
          <td>{row.label}</td>
          <td className="positive">{formatAriary(row.income)}</td>
          {director ? (
            <>
              <td>{formatAriary(row.outgoing)}</td>
              <td>{formatAriary(row.balance)}</td>
            </>
          ) : null}
        </tr>
      ))}
    </DataTable>
  );
}

const pupilDuesHead = ["Élève", "Classe", "Montant prévu", "Déjà payé", "Reste estimé", "État"];

// Every pupil of the year has a line: they are drawn by steps as the end of the table nears the
// view, so that the tab shows its figures at once in a school of thousands of pupils.
function PupilTable({ rows }: { rows: PupilDue[] }) {
  const drawn = useShownCount(rows.length, rows);
  return (
    <>
      <PupilLines rows={rows.slice(0, drawn.count)} />
      <MoreOnScroll {...drawn} />
    </>
  );
}

function PupilLines({ rows }: { rows: PupilDue[] }) {
  return (
    <DataTable embedded wrapClassName="pupil-dues-table" head={pupilDuesHead}>
      {rows.map((row) => (
        <tr key={row.id}>
          <td>
            <strong>{row.name}</strong>
          </td>
          <td>
            <Badge tone="blue">{row.class_name}</Badge>
          </td>
          <td>{formatAriary(row.expected)}</td>
          <td className="positive">{formatAriary(row.paid)}</td>
          <td>
            <strong>{formatAriary(row.remaining)}</strong>
          </td>
          <td>{row.remaining !== 0 ? <Badge tone="neutral">À suivre</Badge> : <Badge tone="success">À jour</Badge>}</td>
        </tr>
      ))}
    </DataTable>
  );
}
