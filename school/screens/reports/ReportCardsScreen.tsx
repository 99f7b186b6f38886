import { BookOpenCheck } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  ChoiceOptions,
  ClassPicker,
  DataTable,
  Page,
  SelectField,
  SelectInput,
  TextInput,
  YearNotice,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { saveDocument } from "../../documents/saveDocument";
import { gradePeriods } from "../grades/gradePeriods";
import {
  conductValues,
  decisionValues,
  editsFromStored,
  pupilName,
  type DetailsEdit,
  type ReportClassRow,
  type ReportPupilRow,
  type StoredDetailsRow,
} from "./reportRows";
import "./reports.css";

type Mode = "class" | "individual";

const detailsHead = ["Élève", "Conduite", "Absences", "Retards", "Décision", "Appréciation générale"];

export type ReportCardsScreenProps = ScreenProps & {
  // The part of the grades hub the screen was opened for; the report cards are its only one.
  section?: "bulletins";
};

const idOrNull = (value: string) => (value === "" ? null : Number(value));

export function ReportCardsScreen({ activeYear: year, refreshKey, notify }: ReportCardsScreenProps) {
  const [classId, setClassId] = useState<number | null>(null);
  const [period, setPeriod] = useState<string>(gradePeriods[0]);
  const [mode, setMode] = useState<Mode>("class");
  const [pupilId, setPupilId] = useState<number | null>(null);
  const { busy, run } = useBusy();
  const [edits, setEdits] = useState<Record<number, DetailsEdit>>({});

  const yearId = year?.id ?? 0;
  const viewing = Boolean(year);
  const classes = useQuery<ReportClassRow>("reports.classes", { yearId }, [refreshKey], viewing);
  const pupils = useQuery<ReportPupilRow>("reports.pupils", { yearId }, [refreshKey], viewing);
  const stored = useQuery<StoredDetailsRow>(
    "reports.details",
    { yearId, classId: classId ?? 0, period },
    [refreshKey],
    viewing && classId !== null,
  );

  const classPupils = pupils.rows.filter((pupil) => pupil.class_id === classId);
  const shown = mode === "class" ? classPupils : classPupils.filter((pupil) => pupil.enrollment_id === pupilId);

  // Whatever was stored wins over edits not yet saved, each time the class, the period, the
  // pupils or the stored entries change.
  useEffect(() => {
    setEdits(editsFromStored(pupils.rows.filter((pupil) => pupil.class_id === classId), stored.rows));
  }, [stored.rows, classId, period, pupils.rows]);

  const writable = year?.status === "open";
  const individual = mode === "individual";
  // Until the stored entries of the class and period have come, the editor would show defaults
  // that their arrival replaces (losing what was typed), and generating would save the defaults
  // over them: neither is offered meanwhile.
  const detailsReady = !stored.loading;
  const canGenerate = viewing && classId !== null && detailsReady && !busy && (!individual || pupilId !== null);

  const edit = (enrollmentId: number, key: keyof DetailsEdit, value: string) =>
    setEdits((current) => ({ ...current, [enrollmentId]: { ...current[enrollmentId], [key]: value } }));

  const countInput = (id: number, key: "absences" | "tardiness", label: string, value: string) => (
    <TextInput
      type="number"
      min={0}
      step={1}
      aria-label={label}
      disabled={!writable}
      value={value}
      onChange={(event) => edit(id, key, event.target.value)}
    />
  );

  const generate = () =>
    run(() =>
      saveDocument(
        "reports.generate",
        {
          yearId: year?.id ?? null,
          classId,
          period,
          individual,
          enrollmentId: individual ? pupilId : null,
          details: shown.map((pupil) => ({ enrollmentId: pupil.enrollment_id, ...edits[pupil.enrollment_id] })),
        },
        notify,
        { success: individual ? "Bulletin individuel généré." : "Bulletins de la classe générés." },
      ),
    );

  return (
    <Page title="Création Bulletin" subtitle="Création groupée par classe ou bulletin individuel.">
      <YearNotice year={year} />

      <Card title="Bulletins de notes" subtitle="Génération groupée par classe ou bulletin individuel.">
        <div className="segmented report-mode">
          <button
            type="button"
            className={mode === "class" ? "active" : ""}
            onClick={() => {
              setMode("class");
              setPupilId(null);
            }}
          >
            Toute la classe
          </button>
          <button type="button" className={individual ? "active" : ""} onClick={() => setMode("individual")}>
            Un élève
          </button>
        </div>

        <div className="report-choices">
          <ClassPicker
            name="classId"
            required
            value={classId ?? ""}
            onValue={(value) => {
              setClassId(idOrNull(value));
              setPupilId(null);
            }}
            choices={classes.rows}
            choiceLabel={(row) => `${row.name} · ${row.count} élève(s)`}
          />
          {individual ? (
            <SelectField
              label="Élève"
              name="pupilId"
              required
              value={pupilId ?? ""}
              onValue={(value) => setPupilId(idOrNull(value))}
              placeholder="Sélectionner…"
              choices={classPupils}
              choiceValue={(pupil) => pupil.enrollment_id}
              choiceLabel={(pupil) => `${pupil.registration_number} · ${pupilName(pupil)}`}
            />
          ) : null}
          <SelectField label="Période" name="period" value={period} onValue={setPeriod} choices={gradePeriods} />
        </div>

        {shown.length > 0 && detailsReady ? (
          <div className="bulletin-details-editor">
            <h3>Renseignements personnalisés du bulletin</h3>
            <p>Ces valeurs sont mémorisées séparément pour chaque élève et chaque période.</p>
            <DataTable embedded head={detailsHead}>
              {shown.map((pupil) => {
                const line = edits[pupil.enrollment_id];
                if (!line) return null;
                const name = pupilName(pupil);
                const id = pupil.enrollment_id;
                return (
                  <tr key={id}>
                    <td>
                      <strong>{name}</strong>
                      <small>{pupil.registration_number}</small>
                    </td>
                    <td>
                      <SelectInput
                        aria-label={"Conduite de " + name}
                        disabled={!writable}
                        value={line.conduct}
                        onChange={(event) => edit(id, "conduct", event.target.value)}
                      >
                        <ChoiceOptions choices={conductValues} />
                      </SelectInput>
                    </td>
                    <td>{countInput(id, "absences", "Absences de " + name, line.absences)}</td>
                    <td>{countInput(id, "tardiness", "Retards de " + name, line.tardiness)}</td>
                    <td>
                      <SelectInput
                        aria-label={"Décision pour " + name}
                        disabled={!writable}
                        value={line.decision}
                        onChange={(event) => edit(id, "decision", event.target.value)}
                      >
                        <ChoiceOptions choices={decisionValues} />
                      </SelectInput>
                    </td>
                    <td>
                      <textarea
                        rows={2}
                        aria-label={"Appréciation générale de " + name}
                        placeholder="Appréciation générale de l’élève…"
                        disabled={!writable}
                        value={line.generalAppreciation}
                        onChange={(event) => edit(id, "generalAppreciation", event.target.value)}
                      />
                    </td>
                  </tr>
                );
              })}
            </DataTable>
          </div>
        ) : null}

        <div className="form-actions left report-generate">
          <Button type="button" icon={BookOpenCheck} disabled={!canGenerate} onClick={() => void generate()}>
            {busy ? "Génération…" : individual ? "Générer le bulletin individuel" : "Générer les bulletins de la classe"}
          </Button>
        </div>
      </Card>
    </Page>
  );
}
