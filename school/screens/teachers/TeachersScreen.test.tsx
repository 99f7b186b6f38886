import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../shell/kit/observerTestSupport";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { TeachersScreen, type TeacherClassRow, type TeacherLinkRow, type TeacherRow } from "./TeachersScreen";

const compressImage = vi.hoisted(() => vi.fn<(file: Blob) => Promise<string>>());
vi.mock("../../../shell/kit", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../shell/kit")>()),
  compressImage,
}));

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });
const photo = "data:image/jpeg;base64,/9j/4AAQ";

function teacher(id: number, number: string, lastName: string, changes: Partial<TeacherRow> = {}): TeacherRow {
  return {
    id,
    employee_number: number,
    last_name: lastName,
    first_name: "",
    phone: "",
    email: "",
    specialty: "",
    hire_date: "",
    base_salary: 0,
    dependents: 0,
    photo_data: "",
    active: 1,
    class_names: null,
    ...changes,
  };
}

// In the list's order: active first.
const teachers: TeacherRow[] = [
  teacher(1, "PROF-001", "Rabe", {
    first_name: "Hery",
    specialty: "Mathématiques",
    phone: "034 11 222 33",
    email: "hery@ecole.mg",
    base_salary: 850000,
    dependents: 2,
    hire_date: "2020-09-01",
    photo_data: photo,
    class_names: "6e A,CM2",
  }),
  teacher(2, "PROF-002", "Rasoa", { email: "rasoa@ecole.mg", class_names: "CM2" }),
  teacher(3, "PROF-003", "Zo", { specialty: "Anglais" }),
  teacher(4, "PROF-004", "Andry", { active: 0, class_names: "6e A" }),
];
const classes: TeacherClassRow[] = [
  { id: 10, academic_year_id: 1, name: "6e A", level: "Collège", capacity: 40, room: "S1" },
  { id: 11, academic_year_id: 1, name: "6e B", level: "Collège", capacity: 40, room: "" },
  { id: 12, academic_year_id: 1, name: "CM2", level: "", capacity: 0, room: "" },
];
const links: TeacherLinkRow[] = [
  { teacher_id: 1, class_id: 12 },
  { teacher_id: 1, class_id: 10 },
  { teacher_id: 2, class_id: 12 },
  { teacher_id: 4, class_id: 10 },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("teachers.list", teachers);
  host.on("teachers.classes", classes);
  host.on("teachers.links", links);
  compressImage.mockReset();
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<TeachersScreen {...props} />);
  await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
  return { props, view };
}

// Each card's title, subtitle and the teachers' numbers it lists.
function cards() {
  return [...document.querySelectorAll(".class-group-list > .card")].map((card) => ({
    title: card.querySelector("h2")?.textContent,
    subtitle: card.querySelector(".card-header p")?.textContent,
    numbers: [...card.querySelectorAll("tbody code")].map((code) => code.textContent),
  }));
}

function rowOf(number: string, cardIndex = 0) {
  const card = document.querySelectorAll(".class-group-list > .card")[cardIndex] as HTMLElement;
  return within(card).getByText(number).closest("tr") as HTMLElement;
}

function input(dialog: HTMLElement, name: string) {
  return dialog.querySelector(`input[name=${name}]`) as HTMLInputElement;
}

function ticked(dialog: HTMLElement) {
  return within(dialog)
    .getAllByRole("checkbox")
    .filter((box) => (box as HTMLInputElement).checked)
    .map((box) => box.closest("label")?.querySelector("strong")?.textContent);
}

describe("TeachersScreen", () => {
  it("groups the teachers by class, then those without a class", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("teachers.list")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("teachers.classes")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("teachers.links")).toEqual([{ yearId: 1 }]);
    expect(screen.getByText("Professeurs classés par classe pour l’année scolaire affichée.")).toBeInTheDocument();
    expect(cards()).toEqual([
      { title: "6e A", subtitle: "2 professeur(s)", numbers: ["PROF-001", "PROF-004"] },
      { title: "CM2", subtitle: "2 professeur(s)", numbers: ["PROF-001", "PROF-002"] },
      { title: "Sans classe affectée", subtitle: "Fiches anciennes à compléter", numbers: ["PROF-003"] },
    ]);

    const rabe = rowOf("PROF-001");
    expect([...rabe.querySelectorAll("td")].slice(1, 7).map((cell) => cell.textContent)).toEqual([
      "PROF-001",
      "Rabe Hery",
      "Mathématiques",
      "034 11 222 33",
      "850.000 Ar",
      "Actif",
    ]);
    expect(rabe.querySelector(".table-avatar img")).toHaveAttribute("src", photo);
    expect(within(rabe).getByText("Actif")).toHaveClass("badge", "success");
    expect(within(rabe).getByRole("button", { name: "Archiver" })).toBeInTheDocument();
    expect(rabe).not.toHaveClass("muted-row");

    const rasoa = rowOf("PROF-002", 1);
    expect(rasoa.querySelectorAll("td")[4].textContent).toBe("rasoa@ecole.mg");  // no phone: the e-mail
    expect(rasoa.querySelector(".table-avatar svg")).not.toBeNull();
    const zo = rowOf("PROF-003", 2);
    expect(zo.querySelectorAll("td")[4].textContent).toBe("—");
    expect(zo.querySelectorAll("td")[5].textContent).toBe("0 Ar");

    const andry = rowOf("PROF-004");
    expect(andry).toHaveClass("muted-row");
    expect(within(andry).getByText("Archivé")).toHaveClass("badge", "neutral");
    expect(within(andry).getByRole("button", { name: "Réactiver" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouveau professeur" })).toBeEnabled();
  });

  it("draws first the class cards that fill the view, the others as the list's end nears the view", async () => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    try {
      const many = Array.from({ length: 12 }, (_, c) => ({ id: 60 + c, academic_year_id: 1, name: `Classe ${String(c + 1).padStart(2, "0")}`, level: "", capacity: 0, room: "" }));
      const staff = Array.from({ length: 4 }, (_, t) => teacher(t + 1, `PROF-${t + 1}`, `Prof ${t + 1}`));
      host.on("teachers.classes", many);
      host.on("teachers.list", staff);
      host.on("teachers.links", many.flatMap((schoolClass) => staff.map((row) => ({ teacher_id: row.id, class_id: schoolClass.id }))));
      // The links come last: until then every teacher would stand in one group without a class.
      const release = host.hold("teachers.links");
      render(<TeachersScreen {...screenProps({ actualActiveYear: open })} />);
      await waitFor(() => expect(host.callsOf("teachers.list")).toHaveLength(1));
      await waitFor(() => expect(host.callsOf("teachers.classes")).toHaveLength(1));
      await waitFor(() => expect(host.callsOf("teachers.links")).toHaveLength(1));
      release();
      await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
      // Four teachers a class: as many classes as it takes to fill the view, then as many more.
      const fill = Math.ceil(window.innerHeight / (100 + 4 * 68));
      expect(cards().map((card) => card.title)).toEqual(many.slice(0, fill).map((schoolClass) => schoolClass.name));
      endComesIntoView();
      expect(cards()).toHaveLength(2 * fill);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("searches number, names, specialty and classes as typed", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const search = screen.getByPlaceholderText("Nom, matricule, spécialité ou classe…");
    await userEvent.type(search, "ANGLAIS");
    expect(cards()).toEqual([{ title: "Sans classe affectée", subtitle: "Fiches anciennes à compléter", numbers: ["PROF-003"] }]);
    await userEvent.clear(search);
    await userEvent.type(search, "cm2");  // the class names of the viewed year
    expect(cards().map((card) => card.numbers)).toEqual([["PROF-001"], ["PROF-001", "PROF-002"]]);
    await userEvent.clear(search);
    await userEvent.type(search, "rabe hery");
    expect(cards().map((card) => card.numbers)).toEqual([["PROF-001"], ["PROF-001"]]);
    // The text is not trimmed: a blank after the classes, the last field, matches nothing.
    await userEvent.clear(search);
    await userEvent.type(search, "cm2 ");
    expect(screen.getByText("Aucun professeur")).toBeInTheDocument();
  });

  it("lists every teacher without a class when no year is viewed", async () => {
    await show(screenProps());
    expect(host.callsOf("teachers.list")).toEqual([{ yearId: 0 }]);
    expect(host.callsOf("teachers.classes")).toEqual([]);
    expect(host.callsOf("teachers.links")).toEqual([]);
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(cards()).toEqual([
      {
        title: "Sans classe affectée",
        subtitle: "Fiches anciennes à compléter",
        numbers: ["PROF-001", "PROF-002", "PROF-003", "PROF-004"],
      },
    ]);
    expect(screen.getByRole("button", { name: "Nouveau professeur" })).toBeDisabled();
  });

  it("keeps the row actions of a closed year and offers no new teacher there or without a class", async () => {
    const { props, view } = await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouveau professeur" })).toBeDisabled();
    expect(screen.getAllByRole("button", { name: "Modifier" })).toHaveLength(5);

    host.on("teachers.toggleActive", { id: 1, active: 0 });
    await userEvent.click(within(rowOf("PROF-001")).getByRole("button", { name: "Archiver" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Professeur archivé."));
    // The page asks for the state opposite to the one it shows.
    host.on("teachers.toggleActive", { id: 4, active: 1 });
    await userEvent.click(within(rowOf("PROF-004")).getByRole("button", { name: "Réactiver" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Professeur réactivé."));
    expect(host.callsOf("teachers.toggleActive")).toEqual([
      { id: 1, active: 0 },
      { id: 4, active: 1 },
    ]);
    host.fail("teachers.toggleActive", "Professeur introuvable.");
    await userEvent.click(within(rowOf("PROF-004")).getByRole("button", { name: "Réactiver" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Professeur introuvable.", "error"));

    host.on("teachers.classes", []);
    view.rerender(<TeachersScreen {...props} activeYear={open} viewedYear={open} />);
    await waitFor(() => expect(host.callsOf("teachers.classes")).toHaveLength(2));
    await waitFor(() => expect(screen.getByRole("button", { name: "Nouveau professeur" })).toBeDisabled());
  });

  it("runs an archive click once while it is pending, asking for the state the row showed", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    host.on("teachers.toggleActive", { id: 1, active: 0 });
    const release = host.hold("teachers.toggleActive");
    const archive = within(rowOf("PROF-001")).getByRole("button", { name: "Archiver" });
    fireEvent.click(archive);
    fireEvent.click(archive);
    await waitFor(() => expect(archive).toBeDisabled());
    fireEvent.click(archive);
    release();
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Professeur archivé."));
    await waitFor(() => expect(archive).toBeEnabled());
    expect(host.callsOf("teachers.toggleActive")).toEqual([{ id: 1, active: 0 }]);
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it("adds a teacher: the form's defaults, its rules and what it sends", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouveau professeur" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveClass("modal", "wide");
    expect(within(dialog).getByRole("heading", { name: "Nouveau professeur" })).toBeInTheDocument();
    expect(dialog.querySelector("form")).toHaveClass("form-stack", "teacher-form");
    expect(ticked(dialog)).toEqual(["6e A"]);  // the first class by name
    expect(within(dialog).getAllByRole("checkbox").map((box) => box.closest("label")?.querySelector("small")?.textContent)).toEqual([
      "S1",
      "Collège",
      "Classe",
    ]);
    expect(input(dialog, "employee_number")).toBeRequired();
    expect(input(dialog, "employee_number")).toHaveAttribute("placeholder", "PROF-001");
    expect(input(dialog, "last_name")).toBeRequired();
    expect(input(dialog, "email")).toHaveAttribute("type", "email");
    expect(input(dialog, "hire_date")).toHaveAttribute("type", "date");
    for (const name of ["base_salary", "dependents"]) {
      expect(input(dialog, name)).toHaveAttribute("type", "number");
      expect(input(dialog, name)).toHaveAttribute("min", "0");
      expect(input(dialog, name)).not.toHaveAttribute("step");  // whole numbers
      expect(input(dialog, name)).toHaveValue(0);
    }
    expect(dialog.querySelector(".photo-preview svg")).not.toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Retirer" })).toBeNull();

    // The browser refuses a bad e-mail before anything is sent.
    await userEvent.type(input(dialog, "employee_number"), " PROF-005");
    await userEvent.type(input(dialog, "last_name"), "Rakoto");
    await userEvent.type(input(dialog, "email"), "rakoto@");
    expect(input(dialog, "email").validity.valid).toBe(false);
    expect((dialog.querySelector("form") as HTMLFormElement).checkValidity()).toBe(false);
    await userEvent.clear(input(dialog, "email"));
    await userEvent.type(input(dialog, "email"), "rakoto@ecole.mg");
    await userEvent.clear(input(dialog, "dependents"));
    await userEvent.type(input(dialog, "dependents"), "-1");
    expect(input(dialog, "dependents").validity.rangeUnderflow).toBe(true);
    await userEvent.clear(input(dialog, "dependents"));
    await userEvent.type(input(dialog, "dependents"), "3");
    await userEvent.clear(input(dialog, "base_salary"));
    await userEvent.type(input(dialog, "base_salary"), "750000");
    fireEvent.change(input(dialog, "hire_date"), { target: { value: "2024-09-02" } });
    await userEvent.click(within(dialog).getByRole("checkbox", { name: /CM2/ }));
    await userEvent.click(within(dialog).getByRole("checkbox", { name: /6e A/ }));
    await userEvent.click(within(dialog).getByRole("checkbox", { name: /6e B/ }));
    expect(ticked(dialog)).toEqual(["6e B", "CM2"]);

    host.on("teachers.save", { id: 9, created: true });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Professeur ajouté."));
    expect(host.callsOf("teachers.save")).toEqual([
      {
        id: null,
        yearId: 1,
        employee_number: " PROF-005",
        last_name: "Rakoto",
        first_name: "",
        phone: "",
        email: "rakoto@ecole.mg",
        specialty: "",
        hire_date: "2024-09-02",
        base_salary: 750000,
        dependents: 3,
        photo_data: "",
        class_ids: [12, 11],
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("edits a teacher with its linked classes and keeps the form after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(rowOf("PROF-001")).getByRole("button", { name: "Modifier" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Modifier le professeur" })).toBeInTheDocument();
    expect(input(dialog, "employee_number")).toHaveValue("PROF-001");
    expect(input(dialog, "first_name")).toHaveValue("Hery");
    expect(input(dialog, "hire_date")).toHaveValue("2020-09-01");
    expect(input(dialog, "base_salary")).toHaveValue(850000);
    expect(input(dialog, "dependents")).toHaveValue(2);
    expect(within(dialog).getByAltText("Aperçu du professeur")).toHaveAttribute("src", photo);
    expect(ticked(dialog)).toEqual(["6e A", "CM2"]);

    // The host holds its answer until the test releases it.
    const handler = (window as unknown as { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<unknown> } } } })
      .webkit.messageHandlers.tavelune;
    const answerNow = handler.postMessage;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const sent: string[] = [];
    handler.postMessage = async (message) => {
      sent.push(message);
      await held;
      return answerNow(message);
    };
    host.fail("teachers.save", "Ce numéro d’employé existe déjà.");
    await userEvent.click(within(dialog).getByRole("checkbox", { name: /6e A/ }));
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    const busy = within(dialog).getByRole("button", { name: "Enregistrement…" });
    expect(busy).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Annuler" })).toBeDisabled();
    fireEvent.submit(dialog.querySelector("form") as HTMLFormElement);  // a second submit is ignored
    await userEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));  // and the modal stays
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0])).toMatchObject({
      name: "teachers.save",
      args: { id: 1, yearId: 1, photo_data: photo, class_ids: [12] },
    });

    release();
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Ce numéro d’employé existe déjà.", "error"));
    handler.postMessage = answerNow;
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(ticked(dialog)).toEqual(["CM2"]);
    expect(within(dialog).getByRole("button", { name: "Enregistrer" })).toBeEnabled();

    host.on("teachers.save", { id: 1, created: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Professeur modifié."));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("takes a photo through the compressor, keeps the old one on a refusal and removes it", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouveau professeur" }));
    const dialog = screen.getByRole("dialog");
    const chooser = dialog.querySelector("input[type=file]") as HTMLInputElement;
    expect(chooser).toHaveAttribute("accept", "image/png,image/jpeg,image/webp");
    expect(chooser.closest("label")).toHaveClass("button", "secondary", "image-file-button");
    expect(chooser.closest("label")?.textContent).toBe(" Choisir une photo");
    expect(dialog.querySelector(".photo-preview img")).toBeNull();

    const picture = new File([new Uint8Array([1, 2, 3])], "prof.png", { type: "image/png" });
    compressImage.mockResolvedValueOnce(photo);
    await userEvent.upload(chooser, picture);
    expect(compressImage).toHaveBeenCalledWith(picture);
    expect(await within(dialog).findByAltText("Aperçu du professeur")).toHaveAttribute("src", photo);

    compressImage.mockRejectedValueOnce(new Error("Le format de l’image n’est pas reconnu."));
    await userEvent.upload(chooser, new File(["x"], "abime.webp", { type: "image/webp" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Le format de l’image n’est pas reconnu.", "error"));
    expect(within(dialog).getByAltText("Aperçu du professeur")).toHaveAttribute("src", photo);

    const remove = within(dialog).getByRole("button", { name: "Retirer" });
    expect(remove).toHaveClass("danger-ghost");
    await userEvent.click(remove);
    expect(within(dialog).queryByAltText("Aperçu du professeur")).toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Retirer" })).toBeNull();
  });
});
