import { CloudDownload } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import {
  Button,
  Card,
  EmptyState,
  Loading,
  Page,
  TextField,
  errorText,
  formatAriary,
  formatDate,
  invokeHost,
  textBinder,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./rates.css";

export type IrsaBracket = { from: number; to: number | null; rate: number };

export type PayrollRates = {
  effective_date: string;
  cnaps_employee: number;
  cnaps_employer: number;
  ostie_employee: number;
  ostie_employer: number;
  contribution_ceiling: number;
  family_reduction: number;
  family_reduction_limit: number;
  irsa_minimum: number;
  irsa_brackets: IrsaBracket[];
};

export type RateCheckResult = {
  status: "updated" | "up_to_date";
  effective_date: string;
  reached: number;
  warnings: string[];
};

const formKeys = [
  "effective_date",
  "cnaps_employee",
  "cnaps_employer",
  "ostie_employee",
  "ostie_employer",
  "contribution_ceiling",
  "family_reduction",
  "family_reduction_limit",
  "irsa_minimum",
] as const;

type FormKey = (typeof formKeys)[number];
type RatesForm = Record<FormKey, string>;

// The form holds the values as typed; C++ reads and checks them when they are saved.
function formOf(rates: PayrollRates): RatesForm {
  const form = {} as RatesForm;
  for (const key of formKeys) form[key] = String(rates[key] ?? "");
  return form;
}

// The toast after a check: the warnings themselves are not shown, only how many sources answered.
export function checkMessage(result: RateCheckResult): string {
  const suffix =
    result.warnings.length > 0
      ? " " + result.reached + "/3 source(s) officielle(s) ont répondu ; les autres valeurs restent inchangées."
      : " Les trois sources officielles ont répondu.";
  return result.status === "updated"
    ? "Nouveaux paramètres officiels appliqués au " + result.effective_date + "." + suffix
    : "Vérification terminée : les taux sont déjà à jour." + suffix;
}

// How often a screen shown again during a check asks whether it still runs.
export const checkPollMs = 700;

function bracketLine(bracket: IrsaBracket) {
  return formatAriary(bracket.from) + " — " + (bracket.to ? formatAriary(bracket.to) : "et plus");
}

export function PayrollRatesScreen({ user, refreshKey, refresh, notify }: ScreenProps) {
  const isDirector = user.role === "directeur";
  const [rates, setRates] = useState<PayrollRates | null>(null);
  const [form, setForm] = useState<RatesForm | null>(null);
  const [checking, setChecking] = useState(false);
  const [following, setFollowing] = useState(false);
  const busy = checking || following;

  // Every refresh reloads the row and drops unsaved edits.
  useEffect(() => {
    if (!isDirector) return;
    let current = true;
    invokeHost<PayrollRates>("rates.get")
      .then((loaded) => {
        if (!current) return;
        setRates(loaded);
        setForm(formOf(loaded));
      })
      .catch((error: unknown) => {
        if (current) notify(errorText(error), "error");
      });
    return () => {
      current = false;
    };
  }, [refreshKey, isDirector]);

  // A check started before this screen was shown again may still run: C++ keeps one at a time and
  // says so; the button stays busy until that check ends (its own caller reports the outcome).
  useEffect(() => {
    if (!isDirector) return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const follow = () => {
      invokeHost<{ running: boolean }>("rates.check_status")
        .then(({ running }) => {
          if (!current) return;
          if (running) {
            setFollowing(true);
            timer = setTimeout(follow, checkPollMs);
          } else {
            setFollowing(false);
          }
        })
        .catch(() => {
          if (current) setFollowing(false);
        });
    };
    follow();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [isDirector]);

  if (!isDirector) return <EmptyState title="Taux sociaux & fiscaux" text="Action réservée au directeur." />;
  if (!rates || !form) return <Loading />;

  const bind = textBinder(form, (key, value) => setForm({ ...form, [key]: value }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    try {
      await invokeHost("rates.save", form);
      await refresh("Taux enregistrés.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const check = async () => {
    setChecking(true);
    try {
      const result = await invokeHost<RateCheckResult>("rates.check");
      await refresh(checkMessage(result));
    } catch (error) {
      notify("Vérification en ligne impossible : " + errorText(error, "Erreur inconnue"), "error");
    } finally {
      setChecking(false);
    }
  };

  const percentField = (key: FormKey, label: string) => (
    <TextField label={label} type="number" step="0.1" min="0" {...bind(key)} />
  );
  const wholeField = (key: FormKey, label: string) => <TextField label={label} type="number" step="1" {...bind(key)} />;

  return (
    <Page
      title="Taux sociaux & fiscaux"
      subtitle="Paramètres modifiables et vérification ponctuelle auprès des sources officielles."
      actions={
        <Button type="button" variant="secondary" icon={CloudDownload} disabled={busy} onClick={check}>
          {busy ? "Consultation des sources…" : "Vérifier en ligne"}
        </Button>
      }
    >
      <div className="notice info">
        <strong>Fonctionnement :</strong> connectez momentanément l’ordinateur à Internet, cliquez sur « Vérifier en
        ligne », puis vous pouvez couper la connexion. Seule cette vérification consulte Internet ; tous les autres
        modules et toutes les données restent entièrement hors ligne.
      </div>
      <div className="notice warning">
        Les pages officielles CNaPS, OSTIE et DGI sont consultées directement. Seules les valeurs reconnues sans
        ambiguïté sont appliquées ; les autres restent inchangées et demeurent modifiables manuellement.
      </div>
      <form className="rates-form" onSubmit={save}>
        <Card title="Cotisations sociales" subtitle={"Taux applicables depuis le " + formatDate(form.effective_date)}>
          <div className="form-grid">
            <TextField label="Date d’effet" type="date" {...bind("effective_date")} />
            <TextField label="Plafond de cotisation (Ar)" type="number" step="1" min="0" {...bind("contribution_ceiling")} />
            {percentField("cnaps_employee", "CNaPS salarié (%)")}
            {percentField("cnaps_employer", "CNaPS employeur (%)")}
            {percentField("ostie_employee", "OSTIE salarié (%)")}
            {percentField("ostie_employer", "OSTIE employeur (%)")}
          </div>
        </Card>
        <Card title="IRSA 2026" subtitle="Barème progressif utilisé par le calculateur">
          <div className="bracket-list">
            {rates.irsa_brackets.map((bracket, index) => (
              <div key={index}>
                <span>{bracketLine(bracket)}</span>
                <strong>{bracket.rate + " %"}</strong>
              </div>
            ))}
          </div>
          <div className="form-grid compact rates-irsa-grid">
            {wholeField("family_reduction", "Réduction par personne à charge")}
            {wholeField("family_reduction_limit", "Nombre maximal de charges")}
            {wholeField("irsa_minimum", "Minimum IRSA")}
          </div>
        </Card>
        <Card title="Sources consultées par le bouton" subtitle="CNaPS Madagascar, OSTIE et Direction Générale des Impôts.">
          <p className="document-description">
            La vérification n’est jamais lancée au démarrage et n’établit aucune connexion permanente. Pour l’IRSA,
            l’établissement doit toujours contrôler la loi de finances et peut corriger manuellement les valeurs
            ci-dessus.
          </p>
          <div className="form-actions left">
            <Button type="submit">Enregistrer les taux saisis manuellement</Button>
          </div>
        </Card>
      </form>
    </Page>
  );
}
