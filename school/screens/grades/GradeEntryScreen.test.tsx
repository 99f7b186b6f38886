import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { GradeEntryScreen } from "./GradeEntryScreen";
import { historyRowHeight } from "./GradeHistoryTable";
import {
  historyFilter,
  type GradeClassRow,
  type GradeEntryRow,
  type GradeHistoryAnswer,
  type GradeHistoryGrade,
  type GradeHistoryRow,
  type GradeSubjectRow,
} from "./gradeRows";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: GradeClassRow[] = [
  { id: 10, academic_year_id: 1, name: "6e A" },
  { id: 11, academic_year_id: 1, name: "6e B" },
];
const subject = (id: number, name: string, coefficient: number): GradeSubjectRow => ({
  id,
  academic_year_id: 1,
  name,
  code: "",
  default_coefficient: coefficient,
});
const subjectsOf: Record<number, GradeSubjectRow[]> = {
  10: [subject(1, "Français", 1), subject(2, "Mathématiques", 3)],
  11: [subject(2, "Mathématiques", 3)],
};
const pupil = (id: number, last: string, first: string, stored?: { score: number; coefficient: number; appreciation: string }) =>
  ({
    enrollment_id: id,
    registration_number: "M-" + id,
    last_name: last,
    first_name: first,
    grade_id: stored ? id * 10 : null,
    score: stored?.score ?? null,
    coefficient: stored?.coefficient ?? null,
    appreciation: stored?.appreciation ?? null,
    entry: stored ?? { score: "", coefficient: 3, appreciation: "" },
  }) satisfies GradeEntryRow;
const pupilsOf: Record<number, GradeEntryRow[]> = {
  10: [pupil(100, "Andry", "Lova"), pupil(101, "Rabe", "Hery", { score: 14.5, coefficient: 2, appreciation: "Bien" })],
  11: [pupil(110, "Koto", "Be")],
};
const history: GradeHistoryRow[] = [
  {
    enrollment_id: 101,
    registration_number: "M-101",
    last_name: "Rabe",
    first_name: "Hery",
    class_name: "6e A",
    period: "1er trimestre",
    subject_name: "Mathématiques",
    score: 14.5,
    coefficient: 2,
    appreciation: "Bien",
  },
  {
    enrollment_id: 101,
    registration_number: "M-101",
    last_name: "Rabe",
    first_name: "Hery",
    class_name: "6e A",
    period: "2e trimestre",
    subject_name: "Français",
    score: 8.25,
    coefficient: 1,
    appreciation: "",
  },
  {
    enrollment_id: 110,
    registration_number: "M-110",
    last_name: "Koto",
    first_name: "Be",
    class_name: "6e B",
    period: "1er trimestre",
    subject_name: "Mathématiques",
    score: 10,
    coefficient: 3,
    appreciation: "",
  },
];

// The answer grades.history gives for these lines, already in the table's order: each period and
// subject once, each run of one pupil's consecutive lines as one pupil, appreciations only when
// they hold some text.
function historyAnswer(lines: GradeHistoryRow[]): GradeHistoryAnswer {
  const answer: GradeHistoryAnswer = { periods: [], subjects: [], pupils: [] };
  const indexOf = (list: string[], text: string) => {
    if (!list.includes(text)) list.push(text);
    return list.indexOf(text);
  };
  for (const line of lines) {
    const { period, subject_name, score, coefficient, appreciation, ...pupil } = line;
    if (answer.pupils.at(-1)?.enrollment_id !== line.enrollment_id) answer.pupils.push({ ...pupil, grades: [] });
    const grade: GradeHistoryGrade = [indexOf(answer.periods, period), indexOf(answer.subjects, subject_name), score, coefficient];
    if (appreciation) grade.push(appreciation);
    answer.pupils.at(-1)?.grades.push(grade);
  }
  return answer;
}

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("grades.classes", classes);
  host.on("grades.subjects", (args) => subjectsOf[args.classId as number] ?? []);
  host.on("grades.entryRows", (args) => pupilsOf[args.classId as number] ?? []);
  host.on("grades.history", historyAnswer(history));
  host.on("grades.save", { processed: 2, total: 2, message: "2 élève(s) traité(s) · 2 note(s) enregistrée(s) pour cette matière." });
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>, firstPupil = "Note de Andry Lova") {
  render(<GradeEntryScreen {...props} />);
  if (firstPupil) await screen.findByLabelText(firstPupil);
  return props;
}

const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
const optionTexts = (label: string) => within(select(label)).getAllByRole("option").map((o) => o.textContent);
const saveButton = () => screen.getByRole("button", { name: /Enregistrer les notes|Enregistrement…/ });
const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
const gradeRows = () => [...document.querySelectorAll(".grade-table tbody tr")].map((tr) => tr.querySelector("strong")?.textContent);

describe("GradeEntryScreen", () => {
  it("starts on the first class, its first subject and the first term, with the stored or default lines", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(screen.getByRole("heading", { name: "Saisie des notes" })).toBeInTheDocument();
    expect(screen.getByText("Saisie individuelle par élève ou groupée pour toute une classe.")).toBeInTheDocument();
    expect(select("Classe").value).toBe("10");
    expect(select("Matière").value).toBe("1");
    expect(select("Période").value).toBe("1er trimestre");
    expect(optionTexts("Classe")).toEqual(["Sélectionner…", "6e A", "6e B"]);
    expect(optionTexts("Matière")).toEqual(["Sélectionner…", "Français", "Mathématiques"]);
    expect(optionTexts("Période")).toEqual([
      "1er trimestre",
      "2e trimestre",
      "3e trimestre",
      "Semestre 1",
      "Semestre 2",
      "Annuel",
    ]);
    expect(host.callsOf("grades.entryRows")).toEqual([{ yearId: 1, classId: 10, subjectId: 1, period: "1er trimestre" }]);
    expect(gradeRows()).toEqual(["Andry Lova", "Rabe Hery"]);
    expect([value("Note de Andry Lova"), value("Coefficient de Andry Lova"), value("Appréciation de Andry Lova")]).toEqual([
      "",
      "3",
      "",
    ]);
    expect([value("Note de Rabe Hery"), value("Coefficient de Rabe Hery"), value("Appréciation de Rabe Hery")]).toEqual([
      "14.5",
      "2",
      "Bien",
    ]);
    expect(screen.getByLabelText("Note de Rabe Hery")).toHaveAttribute("step", "0.25");
    expect(screen.queryByLabelText("Élève")).toBeNull();
    expect(saveButton()).toBeEnabled();

    // Another period loads its own lines; another class without the chosen subject takes its
    // first one, and a class that has the chosen subject keeps it.
    await userEvent.selectOptions(select("Période"), "Annuel");
    await waitFor(() => expect(host.callsOf("grades.entryRows").at(-1)).toEqual({ yearId: 1, classId: 10, subjectId: 1, period: "Annuel" }));
    await userEvent.selectOptions(select("Classe"), "6e B");
    await screen.findByLabelText("Note de Koto Be");
    await waitFor(() => expect(select("Matière").value).toBe("2"));
    expect(optionTexts("Matière")).toEqual(["Sélectionner…", "Mathématiques"]);
    await userEvent.selectOptions(select("Classe"), "6e A");
    await screen.findByLabelText("Note de Andry Lova");
    await waitFor(() => expect(optionTexts("Matière")).toHaveLength(3));
    expect(select("Matière").value).toBe("2");
    expect(select("Période").value).toBe("Annuel");
    expect(host.callsOf("grades.entryRows").at(-1)).toEqual({ yearId: 1, classId: 10, subjectId: 2, period: "Annuel" });
  });

  it("refuses to save a score the browser could not read instead of erasing the stored grade", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const field = screen.getByLabelText("Note de Rabe Hery") as HTMLInputElement;
    // What the web view reports for "13,5" typed in a number field: an empty value, badInput set.
    Object.defineProperty(field, "validity", { configurable: true, get: () => ({ badInput: true }) });
    fireEvent.change(field, { target: { value: "" } });
    await userEvent.click(saveButton());
    expect(host.callsOf("grades.save")).toEqual([]);
    expect(props.notify).toHaveBeenCalledWith(
      "La note saisie pour Rabe Hery n’est pas un nombre lisible : corrigez-la (par exemple 13.5) ou videz le champ.",
      "error",
    );
    Object.defineProperty(field, "validity", { configurable: true, get: () => ({ badInput: false }) });
    fireEvent.change(field, { target: { value: "13.5" } });
    await userEvent.click(saveButton());
    await waitFor(() => expect(host.callsOf("grades.save")).toHaveLength(1));
  });

  it("saves the shown lines as edited and reports through refresh or an error toast", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getByLabelText("Note de Andry Lova"), "13.75");
    await userEvent.clear(screen.getByLabelText("Note de Rabe Hery"));
    await userEvent.type(screen.getByLabelText("Appréciation de Andry Lova"), " Très bien ");
    await userEvent.click(saveButton());
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("2 élève(s) traité(s) · 2 note(s) enregistrée(s) pour cette matière."));
    expect(host.callsOf("grades.save")).toEqual([
      {
        yearId: 1,
        classId: 10,
        subjectId: 1,
        period: "1er trimestre",
        rows: [
          { enrollmentId: 100, entry: { score: "13.75", coefficient: 3, appreciation: " Très bien " } },
          { enrollmentId: 101, entry: { score: "", coefficient: 2, appreciation: "Bien" } },
        ],
      },
    ]);

    host.fail("grades.save", "Enregistrement des notes impossible : La note de Andry doit être comprise entre 0 et 20.");
    await userEvent.click(saveButton());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Enregistrement des notes impossible : La note de Andry doit être comprise entre 0 et 20.",
        "error",
      ),
    );
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it("sends one save at a time", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const finish = host.holdAll();
    await userEvent.click(saveButton());
    expect(saveButton()).toHaveTextContent("Enregistrement…");
    expect(saveButton()).toBeDisabled();
    await userEvent.click(saveButton());
    finish();
    await waitFor(() => expect(saveButton()).toHaveTextContent("Enregistrer les notes"));
    expect(host.callsOf("grades.save")).toHaveLength(1);
  });

  it("in individual mode shows and saves the chosen pupil only, keeping the lines edited in class mode", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getByLabelText("Note de Andry Lova"), "12");
    await userEvent.type(screen.getByLabelText("Note de Rabe Hery"), "5");
    await userEvent.click(screen.getByRole("button", { name: "Saisie par élève" }));
    expect(screen.getByRole("button", { name: "Saisie par élève" })).toHaveClass("active");
    expect(optionTexts("Élève")).toEqual(["Sélectionner…", "Andry Lova", "Rabe Hery"]);
    expect(select("Élève").value).toBe("100");
    expect(gradeRows()).toEqual(["Andry Lova"]);
    expect(value("Note de Andry Lova")).toBe("12");

    await userEvent.selectOptions(select("Élève"), "Rabe Hery");
    expect(value("Note de Rabe Hery")).toBe("14.55");
    await userEvent.click(saveButton());
    await waitFor(() => expect(host.callsOf("grades.save")).toHaveLength(1));
    expect(host.callsOf("grades.save")[0].rows).toEqual([
      { enrollmentId: 101, entry: { score: "14.55", coefficient: 2, appreciation: "Bien" } },
    ]);

    // Another class: its first pupil is taken.
    await userEvent.selectOptions(select("Classe"), "6e B");
    await screen.findByLabelText("Note de Koto Be");
    expect(select("Élève").value).toBe("110");

    // No pupil chosen: nothing to note.
    await userEvent.selectOptions(select("Élève"), "Sélectionner…");
    expect(screen.getByText("Aucun élève à noter")).toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
  });

  it("finds a pupil's grades of the year in the history, in any case, and nothing for blanks", async () => {
    await show(screenProps({ actualActiveYear: open }));
    // The history is read only once a search is typed, for that search.
    expect(host.callsOf("grades.history")).toEqual([]);
    const search = screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…");
    await userEvent.type(search, "   ");
    expect(document.querySelector(".grade-history")).toBeNull();
    expect(host.callsOf("grades.history")).toEqual([]);
    expect(screen.queryByText("Aucune note trouvée pour cet élève")).toBeNull();

    await userEvent.clear(search);
    await userEvent.type(search, " rA ");
    expect(host.callsOf("grades.history").at(-1)).toEqual({ yearId: 1, search: " rA " });
    const lines = [...document.querySelectorAll(".grade-history tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => td.textContent),
    );
    expect(lines).toEqual([
      ["Rabe HeryM-101", "6e A", "1er trimestre", "Mathématiques", "14.5/20", "2", "Bien"],
      ["Rabe HeryM-101", "6e A", "2e trimestre", "Français", "8.25/20", "1", "—"],
    ]);
    expect(document.querySelector(".grade-history .badge.blue")).toHaveTextContent("1er trimestre");

    await userEvent.clear(search);
    await userEvent.type(search, "m-110");
    expect(document.querySelectorAll(".grade-history tbody tr")).toHaveLength(1);
    await userEvent.type(search, "9");
    expect(screen.getByText("Aucune note trouvée pour cet élève")).toBeInTheDocument();
    expect(screen.getByText("Ajoutez un premier élément pour commencer.")).toBeInTheDocument();
  });

  it("shows the loading sign only for a slow answer, and never the empty state before it", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const search = screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…") as HTMLInputElement;
    // Every node put in the page is looked at, even one taken away in the same drawing.
    const emptyShown: string[] = [];
    const watch = (records: MutationRecord[]) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.textContent?.includes("Aucune note trouvée pour cet élève")) emptyShown.push(search.value);
        }
      }
    };
    const observer = new MutationObserver(watch);
    observer.observe(document.body, { childList: true, subtree: true });

    let release = host.hold("grades.history");
    await userEvent.type(search, "rabe");
    // Nothing under the search while an answer may still come at once, then the loading sign.
    expect(document.querySelector(".grade-history")).toBeNull();
    expect(screen.queryByText("Chargement…")).toBeNull();
    await screen.findByText("Chargement…");
    release();
    await waitFor(() => expect(document.querySelectorAll(".grade-history tbody tr")).toHaveLength(2));
    expect(screen.queryByText("Chargement…")).toBeNull();

    // A search the loaded pupils do not match waits for its own answer before saying so.
    release = host.hold("grades.history");
    await userEvent.type(search, "x");
    expect(document.querySelector(".grade-history")).toBeNull();
    await screen.findByText("Chargement…");
    watch(observer.takeRecords());
    expect(emptyShown).toEqual([]);
    release();
    await screen.findByText("Aucune note trouvée pour cet élève");
    expect(screen.queryByText("Chargement…")).toBeNull();
    watch(observer.takeRecords());
    observer.disconnect();
    expect(emptyShown).toEqual(["rabex"]);
  });

  it("draws the grades of a large search in view only, and later ones once scrolled", async () => {
    const many: GradeHistoryRow[] = Array.from({ length: 3600 }, (_, i) => ({
      ...history[0],
      enrollment_id: 2500 + Math.floor(i / 36),
      registration_number: "M0" + (2500 + Math.floor(i / 36)),
      last_name: "Élève " + (2500 + Math.floor(i / 36)),
      subject_name: "Matière " + (i % 36),
    }));
    host.on("grades.history", historyAnswer(many));
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…"), "élève 25");
    const drawn = () => [...document.querySelectorAll(".grade-history tbody tr.history-row")];
    await waitFor(() => expect(drawn().length).toBeGreaterThan(10));
    expect(drawn().length).toBeLessThan(60);
    expect(drawn()[0]).toHaveTextContent("Élève 2500 HeryM02500");
    const spacer = document.querySelector<HTMLElement>(".grade-history tbody tr.row-spacer:last-child");
    expect(spacer?.style.height).toBe(`${(3600 - drawn().length) * historyRowHeight}px`);

    const area = document.querySelector(".grade-history") as HTMLElement;
    area.scrollTop = 1800 * historyRowHeight;
    fireEvent.scroll(area);
    await waitFor(() => expect(drawn().some((row) => row.textContent?.includes("Élève 2550"))).toBe(true));
    expect(drawn()[0]).not.toHaveTextContent("Élève 2500");

    // A narrower search starts again at its first grade.
    await userEvent.type(screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…"), "9");
    await waitFor(() => expect(drawn()[0]).toHaveTextContent("Élève 2590"));
    expect(area.scrollTop).toBe(0);
    const rest = document.querySelector<HTMLElement>(".grade-history tbody tr.row-spacer:last-child");
    expect(rest?.style.height).toBe(`${(360 - drawn().length) * historyRowHeight}px`);
  });

  it("draws at first the grades of its area's height, at most 60 % of the window, and four below", async () => {
    const many: GradeHistoryRow[] = Array.from({ length: 300 }, (_, i) => ({ ...history[0], subject_name: "Matière " + i }));
    host.on("grades.history", historyAnswer(many));
    const windowHeight = window.innerHeight;
    Object.defineProperty(window, "innerHeight", { configurable: true, value: 900 });
    try {
      await show(screenProps({ actualActiveYear: open }));
      await userEvent.type(screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…"), "rab");
      const drawn = () => document.querySelectorAll(".grade-history tbody tr.history-row");
      await waitFor(() => expect(drawn().length).toBeGreaterThan(0));
      // 540 pixels: eleven lines of 52, and four below.
      expect(drawn()).toHaveLength(15);
    } finally {
      Object.defineProperty(window, "innerHeight", { configurable: true, value: windowHeight });
    }
  });

  it("asks for the pupils after the first answer's as the table's end nears, and keeps its place", async () => {
    const pupilLines = (pupil: number, subjects: string[]): GradeHistoryRow[] =>
      subjects.map((subject_name) => ({
        ...history[0],
        enrollment_id: 3000 + pupil,
        registration_number: "M" + (3000 + pupil),
        last_name: "Rabe",
        first_name: "Hery",
        subject_name,
      }));
    const subjects = Array.from({ length: 30 }, (_, i) => "Matière " + String(i).padStart(2, "0"));
    // Ten pupils of the same name, in two answers: the second one lists its subjects in another order.
    const firstAnswer = { ...historyAnswer([0, 1, 2, 3, 4].flatMap((pupil) => pupilLines(pupil, subjects))), next: 5 };
    const secondAnswer = historyAnswer([5, 6, 7, 8, 9].flatMap((pupil) => pupilLines(pupil, [...subjects].reverse())));
    host.on("grades.history", (args) => (args.from === 5 ? secondAnswer : firstAnswer));
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…"), "r");
    const drawn = () => [...document.querySelectorAll(".grade-history tbody tr.history-row")];
    await waitFor(() => expect(drawn().length).toBeGreaterThan(10));
    expect(host.callsOf("grades.history")).toEqual([{ yearId: 1, search: "r" }]);

    const area = document.querySelector(".grade-history") as HTMLElement;
    area.scrollTop = 120 * historyRowHeight;
    fireEvent.scroll(area);
    await waitFor(() => expect(host.callsOf("grades.history")).toEqual([{ yearId: 1, search: "r" }, { yearId: 1, search: "r", from: 5 }]));
    // Still where it was scrolled, with the later pupils' lines after the first ones: 300 lines.
    const lines = () =>
      [...document.querySelectorAll<HTMLElement>(".grade-history tbody tr.row-spacer")].reduce(
        (sum, row) => sum + parseFloat(row.style.height) / historyRowHeight,
        drawn().length,
      );
    await waitFor(() => expect(lines()).toBe(300));
    expect(area.scrollTop).toBe(120 * historyRowHeight);
    expect(drawn()[0]).toHaveTextContent("M3003");
    area.scrollTop = 150 * historyRowHeight;
    fireEvent.scroll(area);
    await waitFor(() => expect(drawn()[0]).toHaveTextContent("M3004"));
    const cells = (row: Element) => [...row.querySelectorAll("td")].map((cell) => cell.textContent);
    const firstOfSixth = drawn().find((row) => row.textContent?.includes("M3005"))!;
    expect(cells(firstOfSixth)).toEqual(["Rabe HeryM3005", "6e A", "1er trimestre", "Matière 29", "14.5/20", "2", "Bien"]);
    expect(drawn().filter((row) => row.textContent?.includes("M3005"))).toHaveLength(drawn().length - drawn().findIndex((row) => row === firstOfSixth));
    expect(host.callsOf("grades.history")).toHaveLength(2);
  });

  it("keeps a closed year readable but not writable", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    for (const label of ["Note de Andry Lova", "Coefficient de Andry Lova", "Appréciation de Rabe Hery"]) {
      expect(screen.getByLabelText(label)).toBeDisabled();
    }
    expect(saveButton()).toBeDisabled();
    expect(select("Classe")).toBeEnabled();
    await userEvent.type(screen.getByPlaceholderText("Nom, prénom ou matricule de l’élève…"), "koto");
    expect(document.querySelectorAll(".grade-history tbody tr")).toHaveLength(1);
    expect(host.callsOf("grades.classes")).toEqual([{ yearId: 3 }]);
  });

  it("with a year without classes leaves every choice empty and nothing to note", async () => {
    host.on("grades.classes", []);
    await show(screenProps({ actualActiveYear: open }), "");
    await waitFor(() => expect(host.callsOf("grades.classes")).toHaveLength(1));
    await screen.findByText("Aucun élève à noter");
    expect(screen.getByText("Sélectionnez une classe, une matière et, en mode individuel, un élève.")).toBeInTheDocument();
    expect(select("Classe").value).toBe("");
    expect(select("Matière").value).toBe("");
    expect(host.callsOf("grades.subjects")).toEqual([]);
    expect(host.callsOf("grades.entryRows")).toEqual([]);
    expect(saveButton()).toBeDisabled();
  });

  it("without a viewed year asks for one and loads nothing", async () => {
    await show(screenProps({ actualActiveYear: null }), "");
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
    expect(saveButton()).toBeDisabled();
  });
});

describe("historyFilter", () => {
  // Two pupils of the same name whose lines interleave (their answer alternates runs), a pupil
  // without first name, capitals and accents.
  const line = (enrollment: number, last: string, first: string | null, period: string, subject: string, score: number) =>
    ({
      enrollment_id: enrollment,
      registration_number: "M-" + enrollment,
      last_name: last,
      first_name: first,
      class_name: enrollment < 3 ? "6e A" : "6e B",
      period,
      subject_name: subject,
      score,
      coefficient: enrollment,
      appreciation: score > 10 ? "Bien" : enrollment === 2 ? null : "",
    }) satisfies GradeHistoryRow;
  const lines: GradeHistoryRow[] = [
    line(4, "Andry", null, "1er trimestre", "Français", 11),
    line(4, "Andry", null, "2e trimestre", "Français", 12),
    line(3, "ÉLÉONORE", "Lova", "1er trimestre", "Mathématiques", 9.5),
    line(1, "Rabe", "Hery", "1er trimestre", "Français", 8),
    line(2, "Rabe", "Hery", "1er trimestre", "Français", 14.25),
    line(1, "Rabe", "Hery", "1er trimestre", "Mathématiques", 15),
    line(1, "Rabe", "Hery", "2e trimestre", "Mathématiques", 7),
    line(2, "Rabe", "Hery", "2e trimestre", "Mathématiques", 20),
    line(5, "Zafy", "Mamy", "Annuel", "Histoire", 0),
  ];
  // The rule on the table's lines themselves; a missing appreciation comes back as an empty text,
  // which the table shows alike.
  const kept = (search: string) => {
    const wanted = search.trim().toLowerCase();
    if (wanted === "") return [];
    return lines
      .filter((row) => [row.registration_number, row.last_name, row.first_name ?? ""].join(" ").toLowerCase().includes(wanted))
      .map((row) => ({ ...row, appreciation: row.appreciation ?? "" }));
  };

  it.each(["rabe hery", "  RABE ", "m-2", "m-", "éléo", "lova", "andry", "y m", "hery m", "zzz", "   ", ""])(
    "keeps for %j the lines the rule keeps, in the same order",
    (search) => {
      expect(historyFilter(historyAnswer(lines))(search)).toEqual(kept(search));
    },
  );

  it("unfolds alternating runs of two pupils of the same name in the answer's order", () => {
    const answer = historyAnswer(lines);
    expect(answer.pupils.map((pupil) => pupil.enrollment_id)).toEqual([4, 3, 1, 2, 1, 2, 5]);
    expect(answer.periods).toEqual(["1er trimestre", "2e trimestre", "Annuel"]);
    expect(historyFilter(answer)("rabe").map((row) => `${row.enrollment_id} ${row.period} ${row.subject_name} ${row.score}`)).toEqual([
      "1 1er trimestre Français 8",
      "2 1er trimestre Français 14.25",
      "1 1er trimestre Mathématiques 15",
      "1 2e trimestre Mathématiques 7",
      "2 2e trimestre Mathématiques 20",
    ]);
  });
});
