import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import {
  TimetableScreen,
  type TimetableAssignmentRow,
  type TimetableClassRow,
  type TimetableEntryRow,
  type TimetableSubjectRow,
} from "./TimetableScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: TimetableClassRow[] = [
  { id: 11, name: "5e B" },
  { id: 10, name: "6e A" },
];
const subjects: TimetableSubjectRow[] = [
  { id: 2, name: "Français", class_id: 10 },
  { id: 1, name: "Mathématiques", class_id: 10 },
  { id: 1, name: "Mathématiques", class_id: 11 },
];
const assignments: TimetableAssignmentRow[] = [
  { teacher_id: 7, class_id: 10, subject_id: 1, last_name: "Rabe", first_name: "Hery" },
  { teacher_id: 7, class_id: 11, subject_id: 1, last_name: "Rabe", first_name: "Hery" },
  { teacher_id: 8, class_id: 10, subject_id: 2, last_name: "Zafy", first_name: "Mamy" },
  { teacher_id: 9, class_id: 11, subject_id: 1, last_name: "Zafy", first_name: "Tiana" },
];
const teachers = [
  { id: 7, last_name: "Rabe", first_name: "Hery" },
  { id: 8, last_name: "Zafy", first_name: "Mamy" },
];
const activities = [{ id: 30, name: "Échecs" }];

function entry(id: number, changes: Partial<TimetableEntryRow>): TimetableEntryRow {
  return {
    id,
    academic_year_id: 1,
    day_of_week: 1,
    start_time: "08:00",
    end_time: "09:00",
    entry_type: "course",
    class_id: 10,
    subject_id: 1,
    teacher_id: 7,
    activity_id: null,
    title: "",
    location: "",
    notes: "",
    class_name: "6e A",
    subject_name: "Mathématiques",
    teacher_name: "Rabe Hery",
    activity_name: null,
    ...changes,
  };
}
const maths = entry(100, { location: "Salle 3", title: "Révision" });
const french = entry(101, { day_of_week: 3, start_time: "10:00", end_time: "11:00", subject_id: 2, teacher_id: 8,
  subject_name: "Français", teacher_name: "Zafy Mamy" });
const classB = entry(102, { class_id: 11, class_name: "5e B" });
const chess = entry(103, { day_of_week: 2, entry_type: "activity", class_id: null, class_name: null, subject_id: null,
  subject_name: null, teacher_id: null, teacher_name: null, activity_id: 30, activity_name: "Échecs", location: "Cour" });
const entries = [maths, chess, french, classB];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("timetable.classes", classes);
  host.on("timetable.subjects", subjects);
  host.on("timetable.teachers", teachers);
  host.on("timetable.assignments", assignments);
  host.on("timetable.activities", activities);
  host.on("timetable.entries", entries);
});
afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<TimetableScreen {...props} />);
  await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return { props, view };
}

const action = (name: string) => screen.getByRole("button", { name });
const tabs = () => [...document.querySelectorAll(".timetable-class-tabs > button")] as HTMLElement[];
const dayCards = () => [...document.querySelectorAll(".weekly-schedule > .card")] as HTMLElement[];
const slots = () => [...document.querySelectorAll(".schedule-day-list > article")] as HTMLElement[];
const optionTexts = (select: Element) => [...select.querySelectorAll("option")].map((o) => o.textContent);
const dialog = () => screen.getByRole("dialog");
const select = (name: string) => dialog().querySelector(`select[name=${name}]`) as HTMLSelectElement;
const input = (name: string) => dialog().querySelector(`input[name=${name}]`) as HTMLInputElement;

describe("TimetableScreen", () => {
  it("shows the first class's week, one card per day, and its slots", async () => {
    await show(screenProps({ actualActiveYear: open }));
    for (const name of ["timetable.classes", "timetable.subjects", "timetable.assignments", "timetable.activities", "timetable.entries"]) {
      expect(host.callsOf(name)).toEqual([{ yearId: 1 }]);
    }
    expect(host.callsOf("timetable.teachers")).toEqual([{}]);
    expect(screen.getByText("Cours et activités parascolaires · 2025–2026")).toBeInTheDocument();
    expect(document.querySelector(".schedule-legend .course")).toHaveTextContent("Cours normal en classe");
    expect(document.querySelector(".schedule-legend .activity")).toHaveTextContent("Activité parascolaire");
    expect(screen.getByText("Une seule classe est affichée et imprimée à la fois.")).toBeInTheDocument();

    expect(tabs().map((t) => t.textContent)).toEqual(["5e B", "6e A", "Activités communes"]);
    await waitFor(() => expect(tabs().map((t) => t.className)).toEqual(["active", "", ""]));
    expect(document.querySelector(".selected-timetable-title")).toHaveTextContent("Emploi du temps affiché5e B");

    await userEvent.click(tabs()[1]);
    expect(tabs()[1]).toHaveClass("active");
    expect(dayCards().map((c) => c.querySelector("h2")?.textContent)).toEqual([
      "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche",
    ]);
    expect(dayCards().map((c) => c.querySelector(".card-header p")?.textContent)).toEqual([
      "1 créneau(x)", "0 créneau(x)", "1 créneau(x)", "0 créneau(x)", "0 créneau(x)", "0 créneau(x)", "0 créneau(x)",
    ]);
    expect(within(dayCards()[1]).getByText("Aucun cours ni activité")).toBeInTheDocument();
    expect(within(dayCards()[1]).getByText("Cette journée est libre.")).toBeInTheDocument();
    expect(dayCards().every((c) => within(c).queryByRole("button", { name: "Ajouter" }))).toBe(true);

    const [monday, wednesday] = slots();
    expect(monday).toHaveClass("course");
    expect(monday.querySelector(".schedule-time")).toHaveTextContent("08:0009:00");
    expect(monday.querySelector(".schedule-time strong")).toHaveTextContent("08:00");
    expect(monday.querySelector(".badge")).toHaveTextContent("Cours en classe");
    expect(monday.querySelector(".badge")).toHaveClass("blue");
    expect(monday.querySelector("h3")).toHaveTextContent("Mathématiques · Révision");
    expect(monday.querySelector("p")).toHaveTextContent("6e A · Rabe Hery · Salle 3");
    expect(within(monday).getByRole("button", { name: "Modifier" })).toBeInTheDocument();
    expect(within(monday).getByRole("button", { name: "Supprimer" })).toHaveClass("danger");
    expect(wednesday.querySelector("h3")?.textContent).toBe("Français");
    expect(wednesday.querySelector("p")?.textContent).toBe("6e A · Zafy Mamy");

    await userEvent.click(tabs()[2]);
    expect(document.querySelector(".selected-timetable-title h3")).toHaveTextContent("Activités communes à plusieurs classes");
    expect(slots()).toHaveLength(1);
    expect(slots()[0]).toHaveClass("activity");
    expect(slots()[0].querySelector(".badge")).toHaveClass("purple");
    expect(slots()[0].querySelector(".badge")).toHaveTextContent("Activité parascolaire");
    expect(slots()[0].querySelector("h3")?.textContent).toBe("Échecs");
    expect(slots()[0].querySelector("p")?.textContent).toBe("Tous les participants · Cour");
  });

  it("shows a closed year read-only but printable", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("timetable.entries")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toHaveClass("notice");
    await waitFor(() => expect(slots()).toHaveLength(1));
    expect(document.querySelectorAll(".row-actions")).toHaveLength(0);
    expect(screen.queryByRole("button", { name: "Ajouter" })).toBeNull();
    expect(action("Nouveau créneau")).toBeDisabled();
    expect(action("Imprimer cette classe")).toBeEnabled();
  });

  it("has nothing to show without a year, or without a class", async () => {
    const { view } = await show(screenProps());
    expect(screen.getByText("Aucune année scolaire affichée")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(host.calls.map((c) => c.name)).toEqual(["timetable.teachers"]);
    expect(screen.getByText("Aucune classe disponible")).toBeInTheDocument();
    expect(action("Nouveau créneau")).toBeDisabled();
    expect(action("Imprimer cette classe")).toBeDisabled();
    view.unmount();

    // Common slots without any class: the tab shows, but its selection does not hold.
    host.on("timetable.classes", []);
    await show(screenProps({ actualActiveYear: open }));
    expect(tabs().map((t) => t.textContent)).toEqual(["Activités communes"]);
    await userEvent.click(tabs()[0]);
    expect(screen.getByText("Aucune classe disponible")).toBeInTheDocument();
    expect(tabs()[0]).not.toHaveClass("active");
    expect(action("Imprimer cette classe")).toBeDisabled();
    expect(action("Nouveau créneau")).toBeEnabled();
  });

  it("moves a class selection to the new year's first class and keeps the common one", async () => {
    const { props, view } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[1]);
    const other = academicYear(2, "2026–2027");
    host.on("timetable.classes", [{ id: 20, name: "CP" }, { id: 21, name: "CE1" }]);
    host.on("timetable.entries", [entry(200, { class_id: 20, class_name: "CP", academic_year_id: 2 }), chess]);
    view.rerender(<TimetableScreen {...props} activeYear={other} viewedYear={other} />);
    await waitFor(() => expect(tabs().map((t) => t.textContent)).toEqual(["CP", "CE1", "Activités communes"]));
    expect(tabs()[0]).toHaveClass("active");
    expect(slots()).toHaveLength(1);

    await userEvent.click(tabs()[2]);
    view.rerender(<TimetableScreen {...props} refreshKey={1} activeYear={other} viewedYear={other} />);
    await waitFor(() => expect(host.callsOf("timetable.entries")).toHaveLength(3));
    await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
    expect(tabs()[2]).toHaveClass("active");
  });

  it("adds a course from a day's card, choosing among the class's subjects and their assigned teachers", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[1]);
    await userEvent.click(within(dayCards()[3]).getByRole("button", { name: "Ajouter" }));
    expect(within(dialog()).getByRole("heading", { name: "Nouveau créneau" })).toBeInTheDocument();
    expect(within(dialog()).getByText("Les conflits de classe ou de professeur sont détectés automatiquement.")).toBeInTheDocument();
    expect(document.querySelector(".modal")).toHaveClass("wide");
    expect(select("day_of_week")).toHaveValue("4");
    expect(optionTexts(select("day_of_week"))).toEqual(["Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"]);
    expect(input("start_time")).toHaveValue("08:00");
    expect(input("end_time")).toHaveValue("09:00");
    expect(within(dialog()).getByRole("button", { name: "Cours normal en classe" })).toHaveClass("active", "course");
    expect(select("class_id")).toHaveValue("10");
    expect(optionTexts(select("class_id"))).toEqual(["Sélectionner…", "5e B", "6e A"]);
    expect(optionTexts(select("subject_id"))).toEqual(["Sélectionner…", "Français", "Mathématiques"]);
    expect(select("teacher_id")).toBeDisabled();
    expect(within(dialog()).getByText("Seuls les professeurs affectés à cette classe et cette matière sont proposés.")).toBeInTheDocument();
    expect(dialog().querySelector("input[name=title]")).toBeNull();

    await userEvent.selectOptions(select("subject_id"), "1");
    expect(optionTexts(select("teacher_id"))).toEqual(["Sélectionner…", "Rabe Hery"]);
    await userEvent.selectOptions(select("teacher_id"), "7");
    // Another class clears the subject and the teacher.
    await userEvent.selectOptions(select("class_id"), "11");
    expect(select("subject_id")).toHaveValue("");
    expect(select("teacher_id")).toHaveValue("");
    expect(select("teacher_id")).toBeDisabled();
    await userEvent.selectOptions(select("subject_id"), "1");
    expect(optionTexts(select("teacher_id"))).toEqual(["Sélectionner…", "Rabe Hery", "Zafy Tiana"]);
    await userEvent.selectOptions(select("teacher_id"), "9");
    // Another subject clears the teacher.
    await userEvent.selectOptions(select("subject_id"), "");
    expect(select("teacher_id")).toHaveValue("");
    await userEvent.selectOptions(select("subject_id"), "1");
    await userEvent.selectOptions(select("teacher_id"), "9");
    await userEvent.clear(input("start_time"));
    await userEvent.type(input("start_time"), "13:30");
    await userEvent.clear(input("end_time"));
    await userEvent.type(input("end_time"), "14:30");
    await userEvent.type(input("location"), " Salle 4 ");
    await userEvent.type(input("notes"), "Apporter le compas");

    host.fail("timetable.save", "Conflit d’horaire détecté avec le créneau 13:00–14:00.");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Conflit d’horaire détecté avec le créneau 13:00–14:00.", "error"),
    );
    expect(input("location")).toHaveValue(" Salle 4 ");
    expect(props.refresh).not.toHaveBeenCalled();

    host.on("timetable.save", { id: 150, created: true });
    const entryLoads = host.callsOf("timetable.entries").length;
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Créneau ajouté à l’emploi du temps."));
    expect(host.callsOf("timetable.entries")).toHaveLength(entryLoads + 1);
    expect(host.callsOf("timetable.save").at(-1)).toEqual({
      id: null,
      yearId: 1,
      day_of_week: 4,
      start_time: "13:30",
      end_time: "14:30",
      entry_type: "course",
      class_id: 11,
      subject_id: 1,
      teacher_id: 9,
      activity_id: null,
      title: "",
      location: " Salle 4 ",
      notes: "Apporter le compas",
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    // The page button opens Monday, with no class on the common selection.
    await userEvent.click(tabs()[2]);
    await userEvent.click(action("Nouveau créneau"));
    expect(select("day_of_week")).toHaveValue("1");
    expect(select("class_id")).toHaveValue("");
    expect(select("subject_id")).toBeDisabled();
  });

  it("edits a slot and switches it to an activity, keeping the shared fields", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[1]);
    await userEvent.click(within(slots()[0]).getByRole("button", { name: "Modifier" }));
    expect(within(dialog()).getByRole("heading", { name: "Modifier le créneau" })).toBeInTheDocument();
    expect(select("subject_id")).toHaveValue("1");
    expect(select("teacher_id")).toHaveValue("7");
    expect(input("location")).toHaveValue("Salle 3");

    await userEvent.click(within(dialog()).getByRole("button", { name: "Activité parascolaire" }));
    expect(within(dialog()).getByRole("button", { name: "Activité parascolaire" })).toHaveClass("active", "activity");
    expect(within(dialog()).getByRole("button", { name: "Cours normal en classe" })).not.toHaveClass("active");
    expect(optionTexts(select("activity_id"))).toEqual(["Sélectionner…", "Échecs"]);
    expect(optionTexts(select("class_id"))).toEqual(["Toutes / plusieurs classes", "5e B", "6e A"]);
    expect(within(dialog()).getByText("Laissez vide si l’activité réunit plusieurs classes.")).toBeInTheDocument();
    expect(optionTexts(select("teacher_id"))).toEqual(["Non précisé", "Rabe Hery", "Zafy Mamy"]);
    expect(select("class_id")).toHaveValue("10");
    expect(select("teacher_id")).toHaveValue("7");
    expect(input("title")).toHaveValue("Révision");
    await userEvent.selectOptions(select("activity_id"), "30");
    await userEvent.selectOptions(select("class_id"), "");

    host.on("timetable.save", { id: 100, created: false });
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Créneau modifié."));
    expect(host.callsOf("timetable.save")).toEqual([
      {
        id: 100,
        yearId: 1,
        day_of_week: 1,
        start_time: "08:00",
        end_time: "09:00",
        entry_type: "activity",
        class_id: null,
        subject_id: null,
        teacher_id: 7,
        activity_id: 30,
        title: "Révision",
        location: "Salle 3",
        notes: "",
      },
    ]);

    // Back to a course: the activity is cleared.
    await userEvent.click(within(slots()[0]).getByRole("button", { name: "Modifier" }));
    await userEvent.click(within(dialog()).getByRole("button", { name: "Activité parascolaire" }));
    await userEvent.selectOptions(select("activity_id"), "30");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Cours normal en classe" }));
    await userEvent.click(within(dialog()).getByRole("button", { name: "Activité parascolaire" }));
    expect(select("activity_id")).toHaveValue("");
  });

  it("deletes a slot only after the prompt says yes", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[1]);
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    host.on("timetable.delete", null);
    await userEvent.click(within(slots()[1]).getByRole("button", { name: "Supprimer" }));
    expect(confirm).toHaveBeenCalledWith("Supprimer ce créneau de l’emploi du temps ?");
    expect(host.callsOf("timetable.delete")).toEqual([]);

    confirm.mockReturnValue(true);
    await userEvent.click(within(slots()[1]).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Créneau supprimé."));
    expect(host.callsOf("timetable.delete")).toEqual([{ id: 101 }]);

    host.fail("timetable.delete", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(slots()[0]).getByRole("button", { name: "Supprimer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it("prints the shown schedule and reports only a written file", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[1]);
    host.on("timetable.print", true);
    const release = host.holdAll();
    await userEvent.click(action("Imprimer cette classe"));
    expect(action("Génération…")).toBeDisabled();
    release();
    await waitFor(() => expect(action("Imprimer cette classe")).toBeEnabled());
    expect(host.callsOf("timetable.print")).toEqual([{ yearId: 1, classId: 10 }]);
    expect(props.notify).toHaveBeenCalledWith("Emploi du temps PDF généré pour la sélection.", "success");

    host.on("timetable.print", false);
    await userEvent.click(tabs()[2]);
    await userEvent.click(action("Imprimer cette classe"));
    await waitFor(() => expect(host.callsOf("timetable.print")).toHaveLength(2));
    expect(host.callsOf("timetable.print")[1]).toEqual({ yearId: 1, classId: null });
    expect(props.notify).toHaveBeenCalledTimes(1);

    host.fail("timetable.print", "Aucune activité commune n’est enregistrée.");
    await userEvent.click(action("Imprimer cette classe"));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Aucune activité commune n’est enregistrée.", "error"));
    await waitFor(() => expect(action("Imprimer cette classe")).toBeEnabled());
  });

  it("keeps the common selection after its last slot is deleted, with nothing left to print", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(tabs()[2]);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    host.on("timetable.delete", null);
    host.on("timetable.entries", [maths, french, classB]);
    await userEvent.click(within(slots()[0]).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(tabs().map((t) => t.textContent)).toEqual(["5e B", "6e A"]));
    expect(document.querySelector(".selected-timetable-title h3")).toHaveTextContent("Activités communes à plusieurs classes");
    expect(dayCards()).toHaveLength(7);
    expect(slots()).toHaveLength(0);
    expect(action("Imprimer cette classe")).toBeDisabled();
    expect(action("Nouveau créneau")).toBeEnabled();
  });
});
