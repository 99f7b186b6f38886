import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { ReportCardsScreen } from "./ReportCardsScreen";
import type { ReportClassRow, ReportPupilRow, StoredDetailsRow } from "./reportRows";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: ReportClassRow[] = [
  { id: 10, name: "6e A", count: 2 },
  { id: 11, name: "CM2", count: 1 },
];
const pupils: ReportPupilRow[] = [
  { enrollment_id: 100, class_id: 10, last_name: "Andria", first_name: "Hery", registration_number: "M-1" },
  { enrollment_id: 102, class_id: 11, last_name: "Aina", first_name: "Tiana", registration_number: "M-3" },
  { enrollment_id: 101, class_id: 10, last_name: "Be", first_name: "Lova", registration_number: "M-2" },
];
const firstTerm: StoredDetailsRow[] = [
  { enrollment_id: 101, conduct: "Moyenne", absences: 4, tardiness: 2, decision: "Non admis(e)", general_appreciation: "Peut mieux faire" },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("reports.classes", classes);
  host.on("reports.pupils", pupils);
  host.on("reports.details", (args) => (args.period === "1er trimestre" ? firstTerm : []));
  host.on("reports.generate", true);
});
afterEach(() => host.uninstall());

type HostWindow = Window & { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<string> } } } };

// Holds the host's answers to one command until the test releases them, so the busy state shows.
function holdAnswers(command: string) {
  const handler = (window as unknown as HostWindow).webkit.messageHandlers.tavelune;
  const answerNow = handler.postMessage;
  let release: (json: string) => void = () => {};
  handler.postMessage = async (message: string) => {
    const reply = await answerNow(message);
    if ((JSON.parse(message) as { name: string }).name !== command) return reply;
    return new Promise<string>((resolve) => (release = resolve));
  };
  return (json: string) => release(json);
}

const generateButton = () => screen.getByRole("button", { name: /Générer|Génération/ });

async function show(props = screenProps({ actualActiveYear: open })) {
  render(<ReportCardsScreen {...props} section="bulletins" />);
  if (props.activeYear) await screen.findByRole("option", { name: "6e A · 2 élève(s)" });
  return props;
}

async function chooseClass(name: string) {
  await userEvent.selectOptions(screen.getByRole("combobox", { name: /Classe/ }), name);
}

function editorRows() {
  return within(screen.getByRole("table"))
    .getAllByRole("row")
    .slice(1)
    .map((row) => {
      const [name, conduct, absences, tardiness, decision, appreciation] = within(row).getAllByRole("cell");
      return [
        name.textContent,
        within(conduct).getByRole<HTMLSelectElement>("combobox").value,
        within(absences).getByRole<HTMLInputElement>("spinbutton").value,
        within(tardiness).getByRole<HTMLInputElement>("spinbutton").value,
        within(decision).getByRole<HTMLSelectElement>("combobox").value,
        within(appreciation).getByRole<HTMLTextAreaElement>("textbox").value,
      ];
    });
}

describe("ReportCardsScreen", () => {
  it("offers the classes with their size and chooses nothing by itself", async () => {
    await show();
    expect(screen.getByRole("heading", { name: "Création Bulletin" })).toBeInTheDocument();
    expect(host.callsOf("reports.classes")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("reports.pupils")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("reports.details")).toEqual([]);
    const options = within(screen.getByRole("combobox", { name: /Classe/ })).getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["Sélectionner…", "6e A · 2 élève(s)", "CM2 · 1 élève(s)"]);
    const periods = within(screen.getByRole("combobox", { name: "Période" })).getAllByRole("option");
    expect(periods.map((o) => o.textContent)).toEqual([
      "1er trimestre", "2e trimestre", "3e trimestre", "Semestre 1", "Semestre 2", "Annuel",
    ]);
    expect(screen.getByRole("combobox", { name: "Période" })).toHaveValue("1er trimestre");
    expect(generateButton()).toHaveTextContent("Générer les bulletins de la classe");
    expect(generateButton()).toBeDisabled();
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("shows the class's pupils with their stored entries or the defaults", async () => {
    await show();
    await chooseClass("6e A · 2 élève(s)");
    await screen.findByText("Renseignements personnalisés du bulletin");
    await waitFor(() => expect(editorRows()[1][1]).toBe("Moyenne"));
    expect(host.callsOf("reports.details").at(-1)).toEqual({ yearId: 1, classId: 10, period: "1er trimestre" });
    expect(editorRows()).toEqual([
      ["Andria HeryM-1", "Bonne", "0", "0", "Admis(e)", ""],
      ["Be LovaM-2", "Moyenne", "4", "2", "Non admis(e)", "Peut mieux faire"],
    ]);
    expect(screen.getAllByPlaceholderText("Appréciation générale de l’élève…")).toHaveLength(2);
    expect(generateButton()).toBeEnabled();

    // Another period: its own entries, and the edits not saved are gone.
    await userEvent.clear(screen.getByLabelText("Absences de Andria Hery"));
    await userEvent.type(screen.getByLabelText("Absences de Andria Hery"), "5");
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Période" }), "2e trimestre");
    await waitFor(() => expect(editorRows()[1][1]).toBe("Bonne"));
    expect(editorRows()[0][2]).toBe("0");
  });

  it("offers neither the editor nor the generation until the stored entries have come", async () => {
    await show();
    const release = host.hold("reports.details");
    await chooseClass("6e A · 2 élève(s)");
    await waitFor(() => expect(host.callsOf("reports.details")).toHaveLength(1));
    expect(screen.queryByText("Renseignements personnalisés du bulletin")).toBeNull();
    expect(generateButton()).toBeDisabled();

    release();
    await screen.findByText("Renseignements personnalisés du bulletin");
    expect(editorRows()[1]).toEqual(["Be LovaM-2", "Moyenne", "4", "2", "Non admis(e)", "Peut mieux faire"]);
    expect(generateButton()).toBeEnabled();

    // Another period loads its own entries: the previous period's are not offered meanwhile.
    const releaseSecond = host.hold("reports.details");
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Période" }), "2e trimestre");
    await waitFor(() => expect(screen.queryByText("Renseignements personnalisés du bulletin")).toBeNull());
    expect(generateButton()).toBeDisabled();
    releaseSecond();
    await waitFor(() => expect(editorRows()[1][1]).toBe("Bonne"));
  });

  it("generates the class's report cards with the entries as edited", async () => {
    const props = await show();
    await chooseClass("6e A · 2 élève(s)");
    await waitFor(() => expect(editorRows()[1][1]).toBe("Moyenne"));
    await userEvent.selectOptions(screen.getByLabelText("Conduite de Andria Hery"), "Mauvaise");
    await userEvent.clear(screen.getByLabelText("Retards de Andria Hery"));
    await userEvent.type(screen.getByLabelText("Retards de Andria Hery"), "3");
    await userEvent.selectOptions(screen.getByLabelText("Décision pour Andria Hery"), "Doit faire un test");
    await userEvent.type(screen.getByLabelText("Appréciation générale de Andria Hery"), " Bon trimestre ");

    const answer = holdAnswers("reports.generate");
    await userEvent.click(generateButton());
    expect(generateButton()).toHaveTextContent("Génération…");
    expect(generateButton()).toBeDisabled();
    expect(host.callsOf("reports.generate")).toEqual([
      {
        yearId: 1,
        classId: 10,
        period: "1er trimestre",
        individual: false,
        enrollmentId: null,
        details: [
          { enrollmentId: 100, conduct: "Mauvaise", absences: "0", tardiness: "3", decision: "Doit faire un test", generalAppreciation: " Bon trimestre " },
          { enrollmentId: 101, conduct: "Moyenne", absences: "4", tardiness: "2", decision: "Non admis(e)", generalAppreciation: "Peut mieux faire" },
        ],
      },
    ]);
    answer("true");
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletins de la classe générés.", "success"));
    expect(generateButton()).toHaveTextContent("Générer les bulletins de la classe");
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it("prints one pupil once chosen, and says nothing when the dialog is cancelled", async () => {
    const props = await show();
    await chooseClass("6e A · 2 élève(s)");
    await userEvent.click(screen.getByRole("button", { name: "Un élève" }));
    expect(generateButton()).toHaveTextContent("Générer le bulletin individuel");
    expect(generateButton()).toBeDisabled();
    expect(screen.queryByRole("table")).toBeNull();
    const choice = screen.getByRole("combobox", { name: /Élève/ });
    expect(within(choice).getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Sélectionner…", "M-1 · Andria Hery", "M-2 · Be Lova",
    ]);
    await userEvent.selectOptions(choice, "M-2 · Be Lova");
    await waitFor(() => expect(editorRows()).toHaveLength(1));
    expect(editorRows()[0][0]).toBe("Be LovaM-2");

    host.on("reports.generate", false);
    await userEvent.click(generateButton());
    await waitFor(() => expect(host.callsOf("reports.generate")).toHaveLength(1));
    expect(host.callsOf("reports.generate")[0]).toMatchObject({ individual: true, enrollmentId: 101, details: [{ enrollmentId: 101 }] });
    await waitFor(() => expect(generateButton()).toBeEnabled());
    expect(props.notify).not.toHaveBeenCalled();

    host.on("reports.generate", true);
    await userEvent.click(generateButton());
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletin individuel généré.", "success"));

    // Back to the whole class: the chosen pupil is forgotten.
    await userEvent.click(screen.getByRole("button", { name: "Toute la classe" }));
    await userEvent.click(screen.getByRole("button", { name: "Un élève" }));
    expect(screen.getByRole("combobox", { name: /Élève/ })).toHaveValue("");
  });

  it("shows a failure as it stands in an error toast", async () => {
    const props = await show();
    await chooseClass("CM2 · 1 élève(s)");
    host.fail("reports.generate", "Classe introuvable pour l’année scolaire sélectionnée.");
    await userEvent.click(generateButton());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Classe introuvable pour l’année scolaire sélectionnée.", "error"),
    );
    expect(generateButton()).toBeEnabled();
  });

  it("keeps a closed year's entries read-only but still prints them", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    await chooseClass("6e A · 2 élève(s)");
    await screen.findByRole("table");
    for (const control of within(screen.getByRole("table")).getAllByRole("combobox")) expect(control).toBeDisabled();
    for (const control of within(screen.getByRole("table")).getAllByRole("spinbutton")) expect(control).toBeDisabled();
    for (const control of within(screen.getByRole("table")).getAllByRole("textbox")) expect(control).toBeDisabled();
    expect(generateButton()).toBeEnabled();
  });

  it("without a viewed year asks for one and loads nothing", async () => {
    await show(screenProps({ actualActiveYear: null }));
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(generateButton()).toBeDisabled();
    expect(host.calls).toEqual([]);
  });
});
