import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, screenProps, sessionUser, type FakeHost } from "../years/screenTestSupport";
import { PayrollRatesScreen, checkMessage, type PayrollRates, type RateCheckResult } from "./PayrollRatesScreen";

const stored: PayrollRates = {
  effective_date: "2026-03-01",
  cnaps_employee: 1,
  cnaps_employer: 13,
  ostie_employee: 1,
  ostie_employer: 5,
  contribution_ceiling: 2400000,
  family_reduction: 2000,
  family_reduction_limit: 6,
  irsa_minimum: 3000,
  irsa_brackets: [
    { from: 0, to: 350000, rate: 0 },
    { from: 350000, to: 400000, rate: 5 },
    { from: 600000, to: 0, rate: 20 },
    { from: 4000000, to: null, rate: 25 },
  ],
};

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("rates.get", stored);
  host.on("rates.check_status", { running: false });
});
afterEach(() => host.uninstall());

async function show(changes: Parameters<typeof screenProps>[0] = {}) {
  const props = screenProps(changes);
  const view = render(<PayrollRatesScreen {...props} />);
  await screen.findByText("Cotisations sociales");
  return { props, view };
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

// Holds the answer of one command until the test lets it go.
function holdCommand(name: string) {
  let release: (answer: unknown) => void = () => {};
  const handlers = (window as unknown as { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<unknown> } } } })
    .webkit.messageHandlers.tavelune;
  const original = handlers.postMessage;
  handlers.postMessage = async (message: string) => {
    if ((JSON.parse(message) as { name: string }).name !== name) return original(message);
    return new Promise((resolve) => (release = (answer) => resolve(JSON.stringify(answer))));
  };
  return (answer: unknown) => release(answer);
}

describe("PayrollRatesScreen", () => {
  it("shows the stored values, the read-only brackets and the notices", async () => {
    const { view } = await show();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Taux sociaux & fiscaux");
    expect(screen.getByText("Taux applicables depuis le 01/03/2026")).toBeTruthy();
    expect(input("Date d’effet").value).toBe("2026-03-01");
    expect(input("Plafond de cotisation (Ar)").value).toBe("2400000");
    expect(input("OSTIE employeur (%)").value).toBe("5");
    expect(input("Nombre maximal de charges").value).toBe("6");
    const lines = [...view.container.querySelectorAll(".bracket-list > *")].map((line) => line.textContent);
    expect(lines).toEqual(["0 Ar — 350.000 Ar0 %", "350.000 Ar — 400.000 Ar5 %", "600.000 Ar — et plus20 %", "4.000.000 Ar — et plus25 %"]);
    expect(view.container.querySelector(".notice.info")?.textContent).toBe(
      "Fonctionnement : connectez momentanément l’ordinateur à Internet, cliquez sur « Vérifier en ligne », puis vous pouvez couper la connexion. Seule cette vérification consulte Internet ; tous les autres modules et toutes les données restent entièrement hors ligne.",
    );
    expect(view.container.querySelector(".notice.warning")?.textContent).toBe(
      "Les pages officielles CNaPS, OSTIE et DGI sont consultées directement. Seules les valeurs reconnues sans ambiguïté sont appliquées ; les autres restent inchangées et demeurent modifiables manuellement.",
    );
    expect(host.calls.map((call) => call.name)).toEqual(["rates.get", "rates.check_status"]);
  });

  it("saves the values as typed and refreshes; a refusal keeps what was typed", async () => {
    const user = userEvent.setup();
    const { props } = await show();
    host.on("rates.save", null);
    await user.clear(input("OSTIE salarié (%)"));
    await user.type(input("OSTIE salarié (%)"), "1.5");
    await user.clear(input("Minimum IRSA"));
    await user.click(screen.getByRole("button", { name: "Enregistrer les taux saisis manuellement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Taux enregistrés."));
    expect(host.callsOf("rates.save")).toEqual([
      {
        effective_date: "2026-03-01",
        cnaps_employee: "1",
        cnaps_employer: "13",
        ostie_employee: "1.5",
        ostie_employer: "5",
        contribution_ceiling: "2400000",
        family_reduction: "2000",
        family_reduction_limit: "6",
        irsa_minimum: "",
      },
    ]);

    host.fail("rates.save", "La base de données est restée occupée trop longtemps.");
    await user.click(screen.getByRole("button", { name: "Enregistrer les taux saisis manuellement" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("La base de données est restée occupée trop longtemps.", "error"));
    expect(input("OSTIE salarié (%)").value).toBe("1.5");
  });

  it("reloads the stored row at every refresh and drops unsaved edits", async () => {
    const user = userEvent.setup();
    const { props, view } = await show();
    await user.clear(input("CNaPS employeur (%)"));
    await user.type(input("CNaPS employeur (%)"), "20");
    host.on("rates.get", { ...stored, cnaps_employer: 12, effective_date: "2027-01-01" });
    view.rerender(<PayrollRatesScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(input("CNaPS employeur (%)").value).toBe("12"));
    expect(screen.getByText("Taux applicables depuis le 01/01/2027")).toBeTruthy();
  });

  it("runs the check on demand, disabling its button until the answer", async () => {
    const user = userEvent.setup();
    const { props } = await show();
    expect(host.callsOf("rates.check")).toEqual([]);
    const release = holdCommand("rates.check");
    await user.click(screen.getByRole("button", { name: "Vérifier en ligne" }));
    const busy = await screen.findByRole("button", { name: "Consultation des sources…" });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release({ status: "updated", effective_date: "2027-01-01", reached: 2, warnings: ["DGI : Réponse HTTP 500"] }));
    await waitFor(() =>
      expect(props.refresh).toHaveBeenCalledWith(
        "Nouveaux paramètres officiels appliqués au 2027-01-01. 2/3 source(s) officielle(s) ont répondu ; les autres valeurs restent inchangées.",
      ),
    );
    expect((screen.getByRole("button", { name: "Vérifier en ligne" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shown again while a check runs, keeps its button busy until that check ends", async () => {
    let running = true;
    host.on("rates.check_status", () => ({ running }));
    await show();
    const busy = await screen.findByRole("button", { name: "Consultation des sources…" });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    running = false;
    const idle = await screen.findByRole("button", { name: "Vérifier en ligne" }, { timeout: 3000 });
    expect((idle as HTMLButtonElement).disabled).toBe(false);
    expect(host.callsOf("rates.check")).toEqual([]);
  });

  it("reports a failed check as an error", async () => {
    const user = userEvent.setup();
    const { props } = await show();
    host.fail("rates.check", "Aucune source officielle n’est joignable.");
    await user.click(screen.getByRole("button", { name: "Vérifier en ligne" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Vérification en ligne impossible : Aucune source officielle n’est joignable.", "error"),
    );
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it("words the check's outcome from its status and the sources that answered", () => {
    const result = (changes: Partial<RateCheckResult>): RateCheckResult => ({
      status: "up_to_date",
      effective_date: "2026-03-01",
      reached: 3,
      warnings: [],
      ...changes,
    });
    expect(checkMessage(result({}))).toBe("Vérification terminée : les taux sont déjà à jour. Les trois sources officielles ont répondu.");
    expect(checkMessage(result({ reached: 1, warnings: ["CNaPS : x", "OSTIE : y"] }))).toBe(
      "Vérification terminée : les taux sont déjà à jour. 1/3 source(s) officielle(s) ont répondu ; les autres valeurs restent inchangées.",
    );
    expect(checkMessage(result({ status: "updated", effective_date: "2027-01-01" }))).toBe(
      "Nouveaux paramètres officiels appliqués au 2027-01-01. Les trois sources officielles ont répondu.",
    );
  });

  it("asks nothing of the host for a secretary", async () => {
    const props = screenProps({ user: sessionUser("secretaire") });
    render(<PayrollRatesScreen {...props} />);
    expect(await screen.findByText("Action réservée au directeur.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Vérifier en ligne" })).toBeNull();
    expect(host.calls).toEqual([]);
  });
});
