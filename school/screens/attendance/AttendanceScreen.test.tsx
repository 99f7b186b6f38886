import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { AttendanceScreen, attendanceStatusLabels, type AttendanceSheetRow } from "./AttendanceScreen";

// The UTC day `days` away from today, as the screen takes today.
const day = (days: number) => new Date(Date.now() + days * 86400000).toISOString().slice(0, 10);
const today = day(0);

// A year around today, and one that ended long ago.
const current = academicYear(1, "2025–2026", { is_active: 1, start_date: day(-100), end_date: day(100) });
const past = academicYear(2, "2019–2020", { start_date: "2019-09-01", end_date: "2020-07-15" });
const closed = academicYear(3, "2018–2019", { status: "closed", start_date: "2018-09-01", end_date: "2019-07-15" });

const classes = [
  { id: 7, name: "CM2" },
  { id: 4, name: "CP" },
];

function pupil(id: number, last: string, first: string, status = "present", reason = ""): AttendanceSheetRow {
  return {
    enrollment_id: id,
    registration_number: "ELV-" + id,
    last_name: last,
    first_name: first,
    attendance_status: status as AttendanceSheetRow["attendance_status"],
    attendance_reason: reason,
  };
}

// What C++ answers for a sheet: the stored marks of one known day, everybody present on the others.
const storedDay = "2019-10-07";
function sheetAnswer(args: Record<string, unknown>) {
  if (args.classId === 4) return [];
  if (args.date === storedDay) return [pupil(11, "Rabe", "Ando", "late", "Bus"), pupil(12, "Rakoto", "Zoé", "absent", "Malade")];
  return [pupil(11, "Rabe", "Ando"), pupil(12, "Rakoto", "Zoé")];
}

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("attendance.classes", classes);
  host.on("attendance.sheet", sheetAnswer);
  host.on("attendance.save", { saved: 2 });
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<AttendanceScreen {...props} />);
  if (props.activeYear) await screen.findByRole("columnheader", { name: "Matricule" });
  return { props, view };
}

const tiles = () =>
  [...document.querySelectorAll(".attendance-stats .stat-card")].map(
    (tile) => tile.querySelector("span")?.textContent + " " + tile.querySelector("strong")?.textContent,
  );
const status = (name: string) => screen.getByRole("combobox", { name: "Statut de " + name }) as HTMLSelectElement;
const reason = (name: string) => screen.getByRole("textbox", { name: "Motif de " + name }) as HTMLInputElement;
const dateInput = () => document.querySelector('input[name="attendance_date"]') as HTMLInputElement;
const classSelect = () => document.querySelector('select[name="class_id"]') as HTMLSelectElement;
const saveButton = () => screen.getByRole("button", { name: /Enregistr/ });

describe("AttendanceScreen", () => {
  it("opens on today and the first class with everybody present, and saves the whole sheet", async () => {
    const { props } = await show(screenProps({ actualActiveYear: current }));
    expect(screen.getByText("Registre journalier · 2025–2026")).toBeInTheDocument();
    expect(dateInput().value).toBe(today);
    expect(dateInput().min).toBe(current.start_date);
    expect(dateInput().max).toBe(current.end_date);
    expect(classSelect().value).toBe("7");
    expect([...classSelect().options].map((o) => o.text)).toEqual(["Sélectionner…", "CM2", "CP"]);
    expect(host.callsOf("attendance.classes")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("attendance.sheet").at(-1)).toEqual({ yearId: 1, classId: 7, date: today });

    expect(tiles()).toEqual(["Présents 2", "Absents 0", "En retard 0", "Justifiés 0"]);
    expect(screen.getByText("ELV-11").tagName).toBe("CODE");
    expect(screen.getByText("Rabe Ando").tagName).toBe("STRONG");
    expect([...status("Rabe Ando").options].map((o) => o.text)).toEqual(Object.values(attendanceStatusLabels));
    expect(reason("Rabe Ando").placeholder).toBe("Facultatif");

    await userEvent.selectOptions(status("Rakoto Zoé"), "excused");
    expect(reason("Rakoto Zoé").placeholder).toBe("Motif ou observation");
    await userEvent.type(reason("Rakoto Zoé"), "  Mot des parents ");
    expect(tiles()).toEqual(["Présents 1", "Absents 0", "En retard 0", "Justifiés 1"]);

    await userEvent.click(saveButton());
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Présences et absences enregistrées."));
    expect(host.callsOf("attendance.save")).toEqual([
      {
        yearId: 1,
        classId: 7,
        date: today,
        marks: [
          { enrollment_id: 11, status: "present", reason: "" },
          { enrollment_id: 12, status: "excused", reason: "  Mot des parents " },
        ],
      },
    ]);
    expect(saveButton()).toHaveTextContent("Enregistrer la feuille");
    expect(saveButton()).toBeEnabled();
  });

  it("marks everybody at once, keeping the reasons, and counts before any save", async () => {
    await show(screenProps({ actualActiveYear: past }));
    expect(dateInput().value).toBe("2019-09-01"); // today lies outside the viewed year
    fireEvent.change(dateInput(), { target: { value: storedDay } });
    await waitFor(() => expect(status("Rabe Ando").value).toBe("late"));
    expect(reason("Rakoto Zoé").value).toBe("Malade");
    expect(tiles()).toEqual(["Présents 0", "Absents 1", "En retard 1", "Justifiés 0"]);

    await userEvent.click(screen.getByRole("button", { name: "Tous absents" }));
    expect(tiles()).toEqual(["Présents 0", "Absents 2", "En retard 0", "Justifiés 0"]);
    expect(reason("Rabe Ando").value).toBe("Bus");
    await userEvent.click(screen.getByRole("button", { name: "Tous présents" }));
    expect(tiles()).toEqual(["Présents 2", "Absents 0", "En retard 0", "Justifiés 0"]);
    expect(reason("Rakoto Zoé").value).toBe("Malade");

    // Another day shows that day's stored marks: the edits are gone.
    fireEvent.change(dateInput(), { target: { value: "2019-10-08" } });
    await waitFor(() => expect(reason("Rakoto Zoé").value).toBe(""));
    fireEvent.change(dateInput(), { target: { value: storedDay } });
    await waitFor(() => expect(status("Rakoto Zoé").value).toBe("absent"));
  });

  it("falls back to the first class, says when a class is empty and empties the sheet without a date", async () => {
    await show(screenProps({ actualActiveYear: current }));
    fireEvent.change(classSelect(), { target: { value: "" } });
    await waitFor(() => expect(classSelect().value).toBe("7"));

    await userEvent.selectOptions(classSelect(), "4");
    await screen.findByText("Aucun élève inscrit dans cette classe");
    expect(saveButton()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Tous absents" })).toBeDisabled();

    await userEvent.selectOptions(classSelect(), "7");
    await screen.findByText("Rabe Ando");
    const sheetCalls = host.callsOf("attendance.sheet").length;
    fireEvent.change(dateInput(), { target: { value: "" } });
    await screen.findByText("Aucun élève inscrit dans cette classe");
    expect(tiles()).toEqual(["Présents 0", "Absents 0", "En retard 0", "Justifiés 0"]);
    expect(saveButton()).toBeDisabled();
    expect(host.callsOf("attendance.sheet")).toHaveLength(sheetCalls);
  });

  it("asks for a class while the year has none", async () => {
    host.on("attendance.classes", []);
    render(<AttendanceScreen {...screenProps({ actualActiveYear: current })} />);
    await screen.findByText("Choisissez une classe");
    expect(screen.getByText("La liste des élèves s’affichera ici.")).toBeInTheDocument();
    expect(host.callsOf("attendance.sheet")).toEqual([]);
    expect(saveButton()).toBeDisabled();
  });

  it("keeps the date when the newly viewed year holds it, else takes that year's first day", async () => {
    const props = screenProps({ actualActiveYear: current });
    const { rerender } = render(<AttendanceScreen {...props} />);
    await screen.findByText("Rabe Ando");
    const around = academicYear(5, "Autre", { start_date: day(-5), end_date: day(5) });
    rerender(<AttendanceScreen {...props} activeYear={around} viewedYear={around} />);
    await waitFor(() => expect(host.callsOf("attendance.classes").at(-1)).toEqual({ yearId: 5 }));
    expect(dateInput().value).toBe(today);
    rerender(<AttendanceScreen {...props} activeYear={past} viewedYear={past} />);
    await waitFor(() => expect(dateInput().value).toBe("2019-09-01"));
  });

  it("shows a failed save in an error toast and lets the user try again", async () => {
    host.fail("attendance.save", "La date doit être comprise entre 2025-09-01 et 2026-07-15.");
    const { props } = await show(screenProps({ actualActiveYear: current }));
    await userEvent.click(saveButton());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("La date doit être comprise entre 2025-09-01 et 2026-07-15.", "error"),
    );
    expect(props.refresh).not.toHaveBeenCalled();
    expect(saveButton()).toBeEnabled();
  });

  it("shows a closed year's sheet read-only, with the date and class still free", async () => {
    await show(screenProps({ actualActiveYear: current, viewedYear: closed }));
    expect(screen.getByText("Année 2018–2019 clôturée : consultation uniquement.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Tous présents" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Tous absents" })).toBeNull();
    expect(document.querySelector(".quick-attendance")).toBeNull();
    expect(status("Rabe Ando")).toBeDisabled();
    expect(reason("Rabe Ando")).toBeDisabled();
    expect(saveButton()).toBeDisabled();
    expect(dateInput()).toBeEnabled();
    expect(classSelect()).toBeEnabled();
  });

  it("says when no year is viewed", () => {
    render(<AttendanceScreen {...screenProps()} />);
    expect(screen.getByText("Aucune année scolaire affichée")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(within(document.querySelector(".page-actions") as HTMLElement).getByRole("button")).toBeDisabled();
    expect(host.calls).toEqual([]);
  });
});
