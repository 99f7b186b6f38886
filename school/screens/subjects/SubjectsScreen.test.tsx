import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../shell/kit/observerTestSupport";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import {
  SubjectsScreen,
  type AssignableTeacherRow,
  type AssignmentRow,
  type SubjectClassRow,
  type SubjectLinkRow,
} from "./SubjectsScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: SubjectClassRow[] = [
  { id: 10, name: "6e A" },
  { id: 11, name: "6e B" },
  { id: 12, name: "CM2" },
];
const link = (link_id: number, class_id: number, id: number, name: string, code: string, coefficient: number) =>
  ({ link_id, class_id, id, academic_year_id: 1, name, code, default_coefficient: coefficient, class_name: "" }) satisfies SubjectLinkRow;
const links: SubjectLinkRow[] = [
  link(100, 10, 1, "Français", "FR", 4),
  link(101, 10, 2, "Mathématiques", "", 3),
  link(102, 11, 2, "Mathématiques", "", 3),
];
const assignments: AssignmentRow[] = [
  { id: 200, class_id: 10, subject_id: 2, teacher: "Rabe Hery", class_name: "6e A", subject: "Mathématiques" },
];
const teachers: AssignableTeacherRow[] = [
  { id: 7, last_name: "Rabe", first_name: "Hery", class_id: 10 },
  { id: 8, last_name: "Zafy", first_name: "Mamy", class_id: 11 },
  { id: 7, last_name: "Rabe", first_name: "Hery", class_id: 11 },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("subjects.links", links);
  host.on("subjects.assignments", assignments);
  host.on("subjects.assignableTeachers", teachers);
  host.on("classes.list", classes);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  render(<SubjectsScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return props;
}

const cards = () => [...document.querySelectorAll(".class-group-list > .card")] as HTMLElement[];
const action = (name: string) => screen.getByRole("button", { name });
const optionTexts = (select: HTMLElement) => within(select).getAllByRole("option").map((o) => o.textContent);

describe("SubjectsScreen", () => {
  it("shows one card per class with its subjects and its teachers", async () => {
    await show(screenProps({ actualActiveYear: open }));
    for (const name of ["subjects.links", "subjects.assignments", "subjects.assignableTeachers", "classes.list"]) {
      expect(host.callsOf(name)).toEqual([{ yearId: 1 }]);
    }
    expect(screen.getByText("Programme de 2025–2026")).toBeInTheDocument();
    expect(cards().map((card) => card.querySelector("h2")?.textContent)).toEqual(["6e A", "6e B", "CM2"]);
    expect(cards().map((card) => card.querySelector(".card-header p")?.textContent)).toEqual([
      "2 matière(s) · 1 affectation(s)",
      "1 matière(s) · 0 affectation(s)",
      "0 matière(s) · 0 affectation(s)",
    ]);
    const [first, , last] = cards();
    const [subjects, staff] = [...first.querySelectorAll(".split-grid > div")] as HTMLElement[];
    expect(subjects.querySelector("h3")?.textContent).toBe("Matières de la classe");
    expect([...subjects.querySelectorAll(".compact-list > li")].map((li) => li.textContent)).toEqual([
      "FrançaisFR · Coef. 4",
      "MathématiquesSans code · Coef. 3",
    ]);
    expect(staff.querySelector("h3")?.textContent).toBe("Professeurs affectés");
    expect([...staff.querySelectorAll(".compact-list > li")].map((li) => li.textContent)).toEqual(["Rabe HeryMathématiques"]);
    expect(within(last).getByText("Aucune matière")).toBeInTheDocument();
    expect(within(last).getByText("Aucune affectation")).toBeInTheDocument();
    expect(document.querySelectorAll(".list-delete")).toHaveLength(4);
    expect(action("Affecter un professeur")).toBeEnabled();
    expect(action("Affecter un professeur")).toHaveClass("secondary");
    expect(action("Nouvelle matière")).toBeEnabled();
  });

  it("draws first the class cards that fill the view, the others as the list's end nears the view", async () => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    try {
      const many = Array.from({ length: 12 }, (_, c) => ({ id: 60 + c, name: `Classe ${c + 1}` }));
      host.on("classes.list", many);
      host.on("subjects.links", many.flatMap((schoolClass, c) =>
        Array.from({ length: 5 }, (_, s) => link(1000 + 10 * c + s, schoolClass.id, s + 1, `Matière ${s + 1}`, "", 1))));
      host.on("subjects.assignments", []);
      await show(screenProps({ actualActiveYear: open }));
      // Five subjects a class: as many classes as it takes to fill the view, then as many more.
      const fill = Math.ceil(window.innerHeight / (100 + 5 * 50));
      expect(cards().map((card) => card.querySelector("h2")?.textContent)).toEqual(many.slice(0, fill).map((schoolClass) => schoolClass.name));
      endComesIntoView();
      expect(cards()).toHaveLength(2 * fill);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("shows a closed viewed year read-only", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("subjects.links")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toHaveClass("notice");
    expect(cards()).toHaveLength(3);
    expect(document.querySelectorAll(".list-delete")).toHaveLength(0);
    expect(action("Affecter un professeur")).toBeDisabled();
    expect(action("Nouvelle matière")).toBeDisabled();
  });

  it("shows only the notice without a year or without a class", async () => {
    await show(screenProps());
    expect(screen.getByText("Aucune année active")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(action("Affecter un professeur")).toBeDisabled();
    expect(action("Nouvelle matière")).toBeDisabled();
    expect(host.calls).toEqual([]);
  });

  it.each([
    ["no class", "classes.list"],
    ["no subject link", "subjects.links"],
    ["no assignable teacher", "subjects.assignableTeachers"],
  ])("cannot assign with %s", async (_what, emptied) => {
    host.on(emptied, []);
    await show(screenProps({ actualActiveYear: open }));
    expect(action("Affecter un professeur")).toBeDisabled();
    expect(action("Nouvelle matière")).toBeEnabled();
    if (emptied === "classes.list") expect(document.querySelector(".class-group-list")).toBeNull();
  });

  it("adds a subject to a class, keeps the input after a refusal and ignores a second submit", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(action("Nouvelle matière"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Nouvelle matière pour une classe" })).toBeInTheDocument();
    const classSelect = dialog.querySelector("select[name=classId]") as HTMLSelectElement;
    expect(optionTexts(classSelect)).toEqual(["Sélectionner…", "6e A", "6e B", "CM2"]);
    expect(classSelect).toHaveValue("");
    const coefficient = dialog.querySelector("input[name=coefficient]") as HTMLInputElement;
    expect(coefficient).toHaveValue(1);
    expect(coefficient).toHaveAttribute("min", "1");
    expect(coefficient).toHaveAttribute("step", "1");
    await userEvent.selectOptions(classSelect, "11");
    await userEvent.type(dialog.querySelector("input[name=name]") as HTMLInputElement, " Histoire ");
    await userEvent.type(dialog.querySelector("input[name=code]") as HTMLInputElement, "HG");
    await userEvent.clear(coefficient);

    host.fail("subjects.add", "Le coefficient doit être un nombre entier positif.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Ajouter à la classe" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Le coefficient doit être un nombre entier positif.", "error"),
    );
    expect(host.callsOf("subjects.add")).toEqual([
      { yearId: 1, classId: 11, name: " Histoire ", code: "HG", defaultCoefficient: null },
    ]);
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    // Closing without saving keeps the input.
    await userEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));
    await userEvent.click(action("Nouvelle matière"));
    const again = screen.getByRole("dialog");
    expect(again.querySelector("input[name=name]")).toHaveValue(" Histoire ");
    await userEvent.type(again.querySelector("input[name=coefficient]") as HTMLInputElement, "2");

    // While the save runs: both buttons disabled, a second submit and closing ignored.
    host.on("subjects.add", { subjectId: 5, classId: 11, linkCreated: true });
    const release = host.holdAll();
    const form = again.querySelector("form") as HTMLFormElement;
    await userEvent.click(within(again).getByRole("button", { name: "Ajouter à la classe" }));
    expect(within(again).getByRole("button", { name: "Enregistrement…" })).toBeDisabled();
    expect(within(again).getByRole("button", { name: "Annuler" })).toBeDisabled();
    form.requestSubmit();
    await userEvent.click(within(again).getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    release();
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Matière ajoutée à la classe."));
    expect(host.callsOf("subjects.add")).toHaveLength(2);
    expect(host.callsOf("subjects.add")[1]).toMatchObject({ defaultCoefficient: 2 });
    expect(screen.queryByRole("dialog")).toBeNull();

    // The form starts blank again; an existing link is reported as a success.
    await userEvent.click(action("Nouvelle matière"));
    const blank = screen.getByRole("dialog");
    expect(blank.querySelector("input[name=name]")).toHaveValue("");
    expect(blank.querySelector("input[name=coefficient]")).toHaveValue(1);
    await userEvent.selectOptions(blank.querySelector("select[name=classId]") as HTMLSelectElement, "10");
    await userEvent.type(blank.querySelector("input[name=name]") as HTMLInputElement, "français");
    host.on("subjects.add", { subjectId: 1, classId: 10, linkCreated: false });
    await userEvent.click(within(blank).getByRole("button", { name: "Ajouter à la classe" }));
    await waitFor(() =>
      expect(props.refresh).toHaveBeenCalledWith("Cette matière était déjà enregistrée dans cette classe."),
    );
  });

  it("assigns a teacher among those and the subjects of the chosen class", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(action("Affecter un professeur"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("La classe choisie filtre les professeurs et les matières disponibles.")).toBeInTheDocument();
    const [classSelect, subjectSelect, teacherSelect] = [...dialog.querySelectorAll("select")] as HTMLSelectElement[];
    expect(subjectSelect).toBeDisabled();
    expect(teacherSelect).toBeDisabled();

    await userEvent.selectOptions(classSelect, "10");
    expect(optionTexts(subjectSelect)).toEqual(["Sélectionner…", "Français", "Mathématiques"]);
    expect(optionTexts(teacherSelect)).toEqual(["Sélectionner…", "Rabe Hery"]);
    await userEvent.selectOptions(subjectSelect, "1");
    await userEvent.selectOptions(teacherSelect, "7");

    // Another class empties both choices and offers its own.
    await userEvent.selectOptions(classSelect, "11");
    expect(subjectSelect).toHaveValue("");
    expect(teacherSelect).toHaveValue("");
    expect(optionTexts(subjectSelect)).toEqual(["Sélectionner…", "Mathématiques"]);
    expect(optionTexts(teacherSelect)).toEqual(["Sélectionner…", "Zafy Mamy", "Rabe Hery"]);
    await userEvent.selectOptions(subjectSelect, "2");
    await userEvent.selectOptions(teacherSelect, "8");

    host.fail("subjects.assign", "Cette affectation existe déjà.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Cette affectation existe déjà.", "error"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    host.on("subjects.assign", { id: 201 });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Affectation enregistrée."));
    expect(host.callsOf("subjects.assign").at(-1)).toEqual({ yearId: 1, classId: 11, subjectId: 2, teacherId: 8 });
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.click(action("Affecter un professeur"));
    expect(screen.getByRole("dialog").querySelector("select[name=classId]")).toHaveValue("");
  });

  it("removes a subject from a class or an assignment at the first click", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    host.on("subjects.removeLink", null);
    host.on("subjects.removeAssignment", null);
    await userEvent.click(screen.getByRole("button", { name: "Retirer Mathématiques de 6e B" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Élément supprimé."));
    expect(host.callsOf("subjects.removeLink")).toEqual([{ id: 102 }]);

    await userEvent.click(screen.getByRole("button", { name: "Retirer l’affectation Rabe Hery · Mathématiques" }));
    await waitFor(() => expect(host.callsOf("subjects.removeAssignment")).toEqual([{ id: 200 }]));

    host.fail("subjects.removeLink", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(screen.getByRole("button", { name: "Retirer Français de 6e A" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(props.refresh).toHaveBeenCalledTimes(2);
  });
});
