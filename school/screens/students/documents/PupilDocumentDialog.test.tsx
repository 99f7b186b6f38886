import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../../years/screenTestSupport";
import { StudentsScreen } from "../StudentsScreen";
import type { EnrolledStudent, SchoolClass } from "../studentRows";
import { pupil } from "../pupilTestRows";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: SchoolClass[] = [
  { id: 20, academic_year_id: 1, name: "5e A" },
  { id: 21, academic_year_id: 1, name: "6e A" },
];

// In name order, as the host answers them.
const enrolled: EnrolledStudent[] = [
  pupil({ id: 2, registration_number: "M-2", last_name: "Andry", first_name: "Aina", class_id: 20, class_name: "5e A", enrollment_id: 101 }),
  pupil({ id: 1, enrollment_id: 100 }),
];

const documentButtons = ["Liste des élèves", "Fiche élève", "Carnet de correspondance"];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("students.list", enrolled);
  host.on("students.classes", classes);
  host.on("students.choices", []);
});
afterEach(() => host.uninstall());

async function show(props = screenProps({ actualActiveYear: open })) {
  const view = render(<StudentsScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
  return { props, view };
}

async function openDocument(name: string) {
  await userEvent.click(screen.getByRole("button", { name }));
  return screen.getByRole("dialog");
}

const select = (dialog: HTMLElement, name: string) => dialog.querySelector(`[name=${name}]`) as HTMLSelectElement;
const optionTexts = (element: HTMLSelectElement) => [...element.options].map((option) => option.textContent);
const generate = (dialog: HTMLElement) => userEvent.click(within(dialog).getByRole("button", { name: "Générer le PDF" }));

describe("pupil documents on the students screen", () => {
  it("puts the three document buttons before the enrolment button, for a closed year too", async () => {
    const { view, props } = await show();
    const actions = document.querySelector(".page-actions") as HTMLElement;
    expect(within(actions).getAllByRole("button").map((button) => button.textContent)).toEqual([
      ...documentButtons,
      "Inscrire / réinscrire",
    ]);
    for (const name of documentButtons) {
      expect(screen.getByRole("button", { name })).toBeEnabled();
      expect(screen.getByRole("button", { name })).toHaveClass("secondary");
    }

    view.rerender(<StudentsScreen {...props} activeYear={closed} viewedYear={closed} refreshKey={1} />);
    await waitFor(() => expect(host.callsOf("students.list")).toContainEqual({ yearId: 3 }));
    for (const name of documentButtons) expect(screen.getByRole("button", { name })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Inscrire / réinscrire" })).toBeDisabled();

    host.on("students.list", []);
    view.rerender(<StudentsScreen {...props} refreshKey={2} />);
    await screen.findByText("Aucun élève inscrit");
    for (const name of documentButtons) expect(screen.getByRole("button", { name })).toBeDisabled();
  });

  it("disables the document buttons without a viewed year", async () => {
    await show(screenProps());
    for (const name of documentButtons) expect(screen.getByRole("button", { name })).toBeDisabled();
  });

  it("makes the pupil list of a class and a gender, toasts on success and keeps the filters", async () => {
    const { props } = await show();
    host.on("pupilDocuments.list", true);
    let dialog = await openDocument("Liste des élèves");
    expect(within(dialog).getByRole("heading", { name: "Liste des élèves" })).toBeInTheDocument();
    expect(within(dialog).getByText("Le document PDF sera enregistré à l’emplacement choisi.")).toBeInTheDocument();
    expect(dialog).not.toHaveClass("wide");
    expect(optionTexts(select(dialog, "class_id"))).toEqual(["Toutes les classes", "5e A", "6e A"]);
    expect(optionTexts(select(dialog, "gender"))).toEqual(["Tous les élèves", "Féminin", "Masculin"]);
    expect(dialog.querySelector("[name=enrollment_id]")).toBeNull();

    await generate(dialog);
    expect(host.callsOf("pupilDocuments.list")).toEqual([{ yearId: 1, classId: null, gender: "" }]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(props.notify).toHaveBeenCalledWith("Liste des élèves générée.", "success");

    dialog = await openDocument("Liste des élèves");
    await userEvent.selectOptions(select(dialog, "class_id"), "21");
    await userEvent.selectOptions(select(dialog, "gender"), "Féminin");
    await generate(dialog);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(host.callsOf("pupilDocuments.list")[1]).toEqual({ yearId: 1, classId: 21, gender: "Féminin" });

    dialog = await openDocument("Liste des élèves");
    expect(select(dialog, "class_id").value).toBe("21");
    expect(select(dialog, "gender").value).toBe("Féminin");
  });

  it("makes a record sheet of the chosen pupil and stays open when the save dialog is cancelled", async () => {
    const { props } = await show();
    host.on("pupilDocuments.record", false);
    const dialog = await openDocument("Fiche élève");
    expect(within(dialog).getByRole("heading", { name: "Fiche complète de l’élève" })).toBeInTheDocument();
    const choice = select(dialog, "enrollment_id");
    expect(choice).toBeRequired();
    expect(optionTexts(choice)).toEqual(["Sélectionner…", "M-2 · Andry Aina · 5e A", "M-1 · Rakoto Hery · 6e A"]);
    expect(choice.value).toBe("101");  // the first pupil in name order

    await userEvent.selectOptions(choice, "100");
    await generate(dialog);
    expect(host.callsOf("pupilDocuments.record")).toEqual([{ yearId: 1, enrollmentId: 100 }]);
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Générer le PDF" })).toBeEnabled());
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(props.notify).not.toHaveBeenCalled();

    await userEvent.selectOptions(choice, "");
    expect(within(dialog).getByRole("button", { name: "Générer le PDF" })).toBeDisabled();

    // Another opening chooses the first pupil again.
    await userEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));
    expect(select(await openDocument("Fiche élève"), "enrollment_id").value).toBe("101");
  });

  it("makes a notebook of the chosen page count and contents", async () => {
    const { props } = await show();
    host.on("pupilDocuments.notebook", true);
    const dialog = await openDocument("Carnet de correspondance");
    expect(dialog).toHaveClass("modal", "wide");
    expect(within(dialog).getByRole("heading", { name: "Carnet de correspondance" })).toBeInTheDocument();
    const pages = dialog.querySelector("[name=page_count]") as HTMLInputElement;
    expect(pages.value).toBe("12");
    expect(pages).toHaveAttribute("min", "1");
    expect(pages).toHaveAttribute("max", "100");
    expect(within(dialog).getByText("De 1 à 100 pages")).toBeInTheDocument();
    const boxes = within(within(dialog).getByRole("group", { name: "Contenus à inclure" })).getAllByRole("checkbox");
    expect(boxes.map((box) => box.closest("label")?.textContent)).toEqual([
      "Discipline de l’école",
      "Correspondance école - famille",
      "Absences et retards",
      "Travail et comportement",
      "Rendez-vous et suivi",
    ]);
    expect(boxes.every((box) => (box as HTMLInputElement).checked)).toBe(true);

    await userEvent.click(within(dialog).getByLabelText("Discipline de l’école"));
    await userEvent.click(within(dialog).getByLabelText("Absences et retards"));
    await userEvent.clear(pages);
    await userEvent.type(pages, "20");
    await generate(dialog);
    expect(host.callsOf("pupilDocuments.notebook")).toEqual([
      { yearId: 1, enrollmentId: 101, pageCount: 20, sections: ["messages", "homework", "meetings"] },
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(props.notify).toHaveBeenCalledWith("Carnet de correspondance généré.", "success");
  });

  it("shows a refusal after its prefix and keeps the dialog open", async () => {
    const { props } = await show();
    host.fail("pupilDocuments.list", "Aucun élève ne correspond aux filtres choisis.");
    const dialog = await openDocument("Liste des élèves");
    await generate(dialog);
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Génération du PDF impossible : Aucun élève ne correspond aux filtres choisis.",
        "error",
      ),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("cannot be closed while a document is being generated", async () => {
    const { props } = await show();
    // The host answers the document only when the test lets it.
    let answer: (saved: boolean) => void = () => {};
    type Handler = { postMessage: (message: string) => Promise<unknown> };
    const bridge = (window as unknown as { webkit: { messageHandlers: { tavelune: Handler } } }).webkit.messageHandlers;
    const fake = bridge.tavelune.postMessage;
    bridge.tavelune = {
      postMessage: (message: string) =>
        JSON.parse(message).name === "pupilDocuments.record"
          ? new Promise((resolve) => (answer = (saved) => resolve(JSON.stringify(saved))))
          : fake(message),
    };
    const dialog = await openDocument("Fiche élève");
    await generate(dialog);
    const busy = within(dialog).getByRole("button", { name: "Génération…" });
    expect(busy).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Annuler" })).toBeDisabled();
    await userEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));
    await userEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    answer(true);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(props.notify).toHaveBeenCalledWith("Fiche complète de l’élève générée.", "success");
  });
});
