import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { compressImage } from "../../../shell/kit/compressImage";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../shell/kit/observerTestSupport";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { pupilRowHeight } from "./PupilsTable";
import { StudentsScreen } from "./StudentsScreen";
import type { EnrolledStudent, SchoolClass, StudentChoice } from "./studentRows";
import { pupil } from "./pupilTestRows";

vi.mock("../../../shell/kit/compressImage", () => ({ compressImage: vi.fn() }));
const compress = vi.mocked(compressImage);

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });
const photo = "data:image/jpeg;base64,/9j/AAAA";
const today = new Date().toISOString().slice(0, 10);

const classes: SchoolClass[] = [
  { id: 20, academic_year_id: 1, name: "5e A" },
  { id: 21, academic_year_id: 1, name: "6e A" },
  { id: 22, academic_year_id: 1, name: "CM2" },
];

// In name order, as the host answers them; CM2 has nobody.
const enrolled: EnrolledStudent[] = [
  pupil({ id: 2, registration_number: "M-2", last_name: "Andry", first_name: "Aina", gender: "Féminin", class_id: 20,
    class_name: "5e A", enrollment_id: 101, birth_date: "2013-05-02", guardian_name: "Rabe Paul", guardian_phone: "034 11",
    photo_data: photo }),
  pupil({ id: 1, enrollment_id: 100, address: "Lot 7", enrollment_date: null }),
  pupil({ id: 3, registration_number: "M-3", last_name: "Zafy", first_name: null, class_id: 21, enrollment_id: 102 }),
];

function choice(changes: Partial<StudentChoice>): StudentChoice {
  return { ...pupil({}), enrolled_current_year: 0, last_year: null, last_class: null, ...changes };
}

const choices: StudentChoice[] = [
  choice({ id: 1, enrolled_current_year: 1, last_year: "2025–2026", last_class: "6e A" }),
  choice({ id: 7, registration_number: "A-7", last_name: "Be", first_name: "Lova", last_year: "2024–2025", last_class: "CM2",
    photo_data: photo }),
  choice({ id: 8, registration_number: "A-8", last_name: "Ny", first_name: "Soa" }),
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("students.list", enrolled);
  host.on("students.classes", classes);
  host.on("students.choices", choices);
  compress.mockReset();
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<StudentsScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
  return { props, view };
}

const folderHeader = (name: string) => screen.getByRole("button", { name: new RegExp("^" + name) });
const folderNames = () => [...document.querySelectorAll(".student-folder-header strong")].map((e) => e.textContent);
const openFolderNames = () =>
  [...document.querySelectorAll(".student-folder.expanded .student-folder-header strong")].map((e) => e.textContent);

function bodyRows(folder: HTMLElement) {
  return within(folder)
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent));
}

function field(dialog: HTMLElement, name: string) {
  return dialog.querySelector(`[name=${name}]`) as HTMLInputElement | HTMLSelectElement;
}

describe("StudentsScreen", () => {
  it("shows the viewed year's pupils in closed class folders that open one by one", async () => {
    await show(screenProps({ actualActiveYear: open }));
    for (const name of ["students.list", "students.classes", "students.choices"]) {
      expect(host.callsOf(name)).toEqual([{ yearId: 1 }]);
    }
    expect(screen.getByRole("heading", { name: "Élèves & inscriptions" })).toBeInTheDocument();
    expect(screen.getByText("3 élève(s) inscrit(s) en 2025–2026")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Nom, matricule, classe ou responsable…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Inscrire / réinscrire" })).toBeEnabled();
    expect(document.querySelector(".notice")).toBeNull();

    expect(folderNames()).toEqual(["5e A", "6e A"]);
    expect(screen.getByText("1 élève enregistré")).toBeInTheDocument();
    expect(screen.getByText("2 élèves enregistrés")).toBeInTheDocument();
    expect(openFolderNames()).toEqual([]);
    expect(screen.queryByRole("table")).toBeNull();

    const header = folderHeader("6e A");
    expect(header).toHaveAttribute("aria-expanded", "false");
    await userEvent.click(header);
    expect(header).toHaveAttribute("aria-expanded", "true");
    const folder = header.closest(".student-folder") as HTMLElement;
    expect(folder).toHaveClass("expanded");
    expect(bodyRows(folder)).toEqual([
      ["", "M-1", "Rakoto Hery", "—", "—", "—", ""],
      ["", "M-3", "Zafy ", "—", "—", "—", ""],
    ]);
    expect(within(folder).getAllByRole("button", { name: "Modifier l’élève" })).toHaveLength(2);
    expect(within(folder).getAllByRole("button", { name: "Supprimer l’élève" })[0]).toHaveClass("danger");

    await userEvent.click(folderHeader("5e A"));
    const other = folderHeader("5e A").closest(".student-folder") as HTMLElement;
    expect(bodyRows(other)).toEqual([["", "M-2", "Andry AinaFéminin", "02/05/2013", "Rabe Paul", "034 11", ""]]);
    expect(other.querySelector(".table-avatar img")).toHaveAttribute("src", photo);

    await userEvent.click(header);
    expect(openFolderNames()).toEqual(["5e A"]);
  });

  it("searches matricule, names, class and guardian, opening every folder that keeps a pupil", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(folderHeader("5e A"));
    const search = screen.getByPlaceholderText("Nom, matricule, classe ou responsable…");

    await userEvent.type(search, "RABE");
    expect(folderNames()).toEqual(["5e A"]);
    await userEvent.clear(search);
    await userEvent.type(search, "6e a");
    expect(folderNames()).toEqual(["6e A"]);
    expect(openFolderNames()).toEqual(["6e A"]);
    await userEvent.clear(search);
    await userEvent.type(search, "m-");
    expect(openFolderNames()).toEqual(["5e A", "6e A"]);
    // The text is not trimmed: a blank must stand between two joined parts.
    await userEvent.clear(search);
    await userEvent.type(search, "paul");
    expect(folderNames()).toEqual(["5e A"]);
    await userEvent.type(search, " ");  // the guardian comes last
    expect(screen.getByText("Aucun élève inscrit")).toBeInTheDocument();
    await userEvent.clear(search);
    await userEvent.type(search, "zafy  6e");  // no first name: two blanks
    expect(folderNames()).toEqual(["6e A"]);

    // Clearing the search gives back the folders the user had opened; the subtitle never changed.
    await userEvent.clear(search);
    expect(folderNames()).toEqual(["5e A", "6e A"]);
    expect(openFolderNames()).toEqual(["5e A"]);
    expect(screen.getByText("3 élève(s) inscrit(s) en 2025–2026")).toBeInTheDocument();
  });

  it("carries a pupil's and a guardian's whole names in the tooltips of their cells", async () => {
    const lastName = "RAKOTOARIMANANA ANDRIAMAHEFA";
    const firstName = "Fanomezantsoa Tsiorinirina Miarantsoa Herinjaka Nomena";
    const guardian = "RANDRIANASOLOARIMANANA Andriamanalina Tahiry";
    host.on("students.list", [
      pupil({ id: 9, last_name: lastName, first_name: firstName, guardian_name: guardian, class_id: 21, class_name: "6e A", enrollment_id: 109 }),
    ]);
    await show(screenProps({ actualActiveYear: open }));
    fireEvent.click(folderHeader("6e A"));
    const row = (await screen.findByText(`${lastName} ${firstName}`)).closest("tr") as HTMLTableRowElement;
    expect(row.querySelector(".student-name")).toHaveAttribute("title", `${lastName} ${firstName}`);
    expect(row.querySelector(".student-guardian")).toHaveAttribute("title", guardian);
  });

  it("shows a closed year read-only and warns about a year without class", async () => {
    const { view, props } = await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("students.list")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toHaveClass("notice", "neutral");
    expect(screen.getByRole("button", { name: "Inscrire / réinscrire" })).toBeDisabled();
    await userEvent.click(folderHeader("6e A"));
    expect(screen.getAllByRole("row")).toHaveLength(3);
    expect(screen.queryByRole("button", { name: "Modifier l’élève" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Supprimer l’élève" })).toBeNull();

    host.on("students.classes", []);
    host.on("students.list", []);
    view.rerender(<StudentsScreen {...props} activeYear={open} viewedYear={open} refreshKey={1} />);
    expect(await screen.findByText("Créez au moins une classe avant d’inscrire un élève.")).toHaveClass("notice", "warning");
    expect(screen.getByRole("button", { name: "Inscrire / réinscrire" })).toBeDisabled();
    expect(screen.getByText("Aucun élève inscrit")).toBeInTheDocument();
  });

  it("reads nothing without a viewed year", async () => {
    await show(screenProps());
    expect(screen.getByText("Aucune année active")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Inscrire / réinscrire" })).toBeDisabled();
    expect(screen.getByText("Aucun élève inscrit")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it("draws in each open folder the pupils in view of the page only", async () => {
    const many = classes.slice(0, 2).flatMap((schoolClass, c) =>
      Array.from({ length: 200 }, (_, i) =>
        pupil({ id: 1000 * (c + 1) + i, enrollment_id: 1000 * (c + 1) + i, registration_number: `M-${c}-${i}`,
          last_name: `Élève ${i}`, class_id: schoolClass.id, class_name: schoolClass.name }),
      ),
    );
    host.on("students.list", many);
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getByPlaceholderText("Nom, matricule, classe ou responsable…"), "m-");
    expect(openFolderNames()).toEqual(["5e A", "6e A"]);
    const [first, second] = [...document.querySelectorAll<HTMLElement>(".student-folder-table tbody")];
    const lines = (block: HTMLElement) => [...block.querySelectorAll("tr.pupil-row")];
    // Drawn anew, four lines below the view; once the page scrolls, twelve around it.
    const atFirst = Math.ceil(window.innerHeight / pupilRowHeight) + 4;
    const inView = Math.ceil(window.innerHeight / pupilRowHeight) + 12;
    expect(lines(first)).toHaveLength(atFirst);
    expect(lines(first)[0]).toHaveTextContent("M-0-0");
    expect(first.querySelector<HTMLElement>("tr.row-spacer")?.style.height).toBe(`${(200 - atFirst) * pupilRowHeight}px`);
    expect(screen.getAllByText("200 élèves enregistrés")).toHaveLength(2);

    // The second folder scrolled far below the view keeps only its height.
    second.getBoundingClientRect = () => ({ ...first.getBoundingClientRect(), top: 20 * window.innerHeight });
    fireEvent.scroll(document.querySelector(".student-folders") as HTMLElement);
    await waitFor(() => expect(lines(second)).toHaveLength(0));
    expect(second.querySelector<HTMLElement>("tr.row-spacer")?.style.height).toBe(`${200 * pupilRowHeight}px`);
    expect(lines(first)).toHaveLength(inView);

    // Scrolled into view again, 100 lines down its folder, it draws the lines there; the first
    // folder, now far above, keeps only its height. One scroll of the page measures both.
    const rect = first.getBoundingClientRect();
    second.getBoundingClientRect = () => ({ ...rect, top: -100 * pupilRowHeight });
    first.getBoundingClientRect = () => ({ ...rect, top: -20 * window.innerHeight });
    fireEvent.scroll(document.querySelector(".student-folders") as HTMLElement);
    await waitFor(() => expect(lines(second)[0]).toHaveTextContent("M-1-88"));
    expect(lines(second)).toHaveLength(12 + inView);
    expect(lines(first)).toHaveLength(0);
    expect(first.querySelector<HTMLElement>("tr.row-spacer")?.style.height).toBe(`${200 * pupilRowHeight}px`);
  });

  // Twelve classes of five pupils each, registration numbers "M-<class>-<pupil>".
  const twelveClassesOfFivePupils = () => {
    const many = Array.from({ length: 12 }, (_, c) => ({ id: 60 + c, academic_year_id: 1, name: `Classe ${c + 1}` }));
    host.on("students.classes", many);
    host.on("students.list", many.flatMap((schoolClass, c) =>
      Array.from({ length: 5 }, (_, i) => pupil({ id: 100 * (c + 1) + i, enrollment_id: 100 * (c + 1) + i,
        registration_number: `M-${c}-${i}`, class_id: schoolClass.id, class_name: schoolClass.name }))));
    return many;
  };

  // The twelve classes on the screen, the folders' end watched by the fake observer while `run` runs.
  const withTwelveClassesShown = async (run: (many: ReturnType<typeof twelveClassesOfFivePupils>) => Promise<void>) => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    try {
      const many = twelveClassesOfFivePupils();
      await show(screenProps({ actualActiveYear: open }));
      await run(many);
    } finally {
      vi.unstubAllGlobals();
    }
  };

  it("draws first the open folders of a search that fill a view, the others as the list's end nears the view", () =>
    withTwelveClassesShown(async (many) => {
      // Closed, six folders at a time.
      expect(folderNames()).toHaveLength(6);
      await userEvent.type(screen.getByPlaceholderText("Nom, matricule, classe ou responsable…"), "m-");
      // Open, five lines each: as many folders as it takes to fill the view, then as many more.
      const fill = Math.ceil(window.innerHeight / (100 + 5 * pupilRowHeight));
      expect(openFolderNames()).toEqual(many.slice(0, fill).map((schoolClass) => schoolClass.name));
      endComesIntoView();
      expect(openFolderNames()).toHaveLength(2 * fill);
    }));

  it("counts the view of a search's first folders from where the folders start, below the search box", () =>
    withTwelveClassesShown(async (many) => {
      const box = document.querySelector(".student-folders") as HTMLElement;
      const top = window.innerHeight / 2;
      box.getBoundingClientRect = () => ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) });
      await userEvent.type(screen.getByPlaceholderText("Nom, matricule, classe ou responsable…"), "m-");
      const fill = Math.ceil((window.innerHeight - top) / (100 + 5 * pupilRowHeight));
      expect(fill).toBeLessThan(Math.ceil(window.innerHeight / (100 + 5 * pupilRowHeight)));
      expect(openFolderNames()).toEqual(many.slice(0, fill).map((schoolClass) => schoolClass.name));
    }));

  it("enrols a new pupil with the fields as typed and keeps the form after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Inscription d’un élève" })).toBeInTheDocument();
    expect(within(dialog).getByText("Choisissez un nouvel élève ou réinscrivez une fiche existante.")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Nouvel élève" })).toHaveClass("active");
    expect(dialog.querySelector(".notice.info")?.textContent).toBe(
      "Inscription : crée la fiche d’un élève qui n’existe pas encore dans l’application. Réinscription : reprend la fiche d’un ancien élève pour l’inscrire dans la nouvelle année scolaire, sans ressaisir ses informations.",
    );
    expect(field(dialog, "class_id")).toHaveValue("20");  // the first class by name
    expect(field(dialog, "enrollment_date")).toHaveValue(today);
    expect(within(dialog).getByPlaceholderText("ELV-0001")).toBeRequired();
    expect(dialog.querySelector("label.field.span-2 [name=address]")).not.toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Retirer" })).toBeNull();

    await userEvent.type(field(dialog, "registration_number"), " ELV-0009 ");
    await userEvent.type(field(dialog, "last_name"), "Rasoa");
    await userEvent.type(field(dialog, "guardian_name"), " Rabe ");
    await userEvent.selectOptions(field(dialog, "gender"), "Féminin");
    await userEvent.selectOptions(field(dialog, "class_id"), "22");

    host.fail("students.enrol", "Ce matricule existe déjà ou l’élève est déjà inscrit cette année.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer l’inscription" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Ce matricule existe déjà ou l’élève est déjà inscrit cette année.", "error"),
    );
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(field(dialog, "registration_number")).toHaveValue(" ELV-0009 ");

    host.on("students.enrol", { student_id: 9, enrollment_id: 109, created: true });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer l’inscription" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Élève inscrit."));
    expect(host.callsOf("students.enrol").at(-1)).toEqual({
      yearId: 1,
      mode: "new",
      registration_number: " ELV-0009 ",
      last_name: "Rasoa",
      first_name: "",
      gender: "Féminin",
      birth_date: "",
      birth_place: "",
      address: "",
      guardian_name: " Rabe ",
      guardian_phone: "",
      photo_data: "",
      class_id: 22,
      enrollment_date: today,
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    // Opened again: the default form, with the first class.
    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    expect(field(screen.getByRole("dialog"), "registration_number")).toHaveValue("");
    expect(field(screen.getByRole("dialog"), "class_id")).toHaveValue("20");
  });

  it("re-enrols a known pupil, offering only those not enrolled this year", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    const dialog = screen.getByRole("dialog");
    await userEvent.selectOptions(field(dialog, "class_id"), "21");
    await userEvent.click(within(dialog).getByRole("button", { name: "Réinscription" }));
    expect(within(dialog).getByRole("button", { name: "Réinscription" })).toHaveClass("active");
    expect(field(dialog, "class_id")).toHaveValue("21");  // the switch keeps the class
    expect(field(dialog, "registration_number")).toBeNull();

    const select = field(dialog, "existing_id") as HTMLSelectElement;
    expect([...select.options].map((o) => [o.textContent, o.disabled])).toEqual([
      ["Sélectionner…", false],
      ["M-1 · Rakoto Hery · 6e A (2025–2026) · déjà inscrit(e) cette année", true],
      ["A-7 · Be Lova · CM2 (2024–2025)", false],
      ["A-8 · Ny Soa", false],
    ]);
    expect(dialog.querySelectorAll(".notice")).toHaveLength(1);

    // Choosing a pupil brings its stored photo into the form.
    await userEvent.selectOptions(select, "7");
    expect(within(dialog).getByAltText("Aperçu de l’élève")).toHaveAttribute("src", photo);
    await userEvent.click(within(dialog).getByRole("button", { name: "Retirer" }));
    expect(within(dialog).queryByAltText("Aperçu de l’élève")).toBeNull();

    host.on("students.enrol", { student_id: 7, enrollment_id: 110, created: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer l’inscription" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Élève réinscrit pour cette année."));
    expect(host.callsOf("students.enrol")).toEqual([
      { yearId: 1, mode: "existing", existing_id: 7, photo_data: "", class_id: 21, enrollment_date: today },
    ]);
  });

  it("says when there is no record to re-enrol, or when every record is enrolled already", async () => {
    host.on("students.choices", []);
    const { view, props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    await userEvent.click(screen.getByRole("button", { name: "Réinscription" }));
    expect(screen.getByText("Aucune fiche élève n’existe encore. Commencez par une nouvelle inscription.")).toHaveClass(
      "notice",
      "warning",
    );

    host.on("students.choices", [choices[0]]);
    view.rerender(<StudentsScreen {...props} refreshKey={1} />);
    expect(
      await screen.findByText(
        "Tous les élèves existants sont déjà inscrits dans l’année 2025–2026. Ils apparaissent dans la liste pour vérification, mais une réinscription devient possible après la création et l’activation d’une nouvelle année scolaire.",
      ),
    ).toHaveClass("notice", "info");
  });

  it("edits a pupil's record and this year's enrolment from its row", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(folderHeader("6e A"));
    await userEvent.click(screen.getAllByRole("button", { name: "Modifier l’élève" })[0]);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Modifier l’élève" })).toBeInTheDocument();
    expect(within(dialog).getByText("Modifiez la fiche et l’inscription de l’année affichée.")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "Nouvel élève" })).toBeNull();
    expect(dialog.querySelector(".notice")).toBeNull();
    expect(field(dialog, "registration_number")).toHaveValue("M-1");
    expect(field(dialog, "address")).toHaveValue("Lot 7");
    expect(field(dialog, "class_id")).toHaveValue("21");
    expect(field(dialog, "enrollment_date")).toHaveValue(today);  // none stored

    await userEvent.clear(field(dialog, "last_name"));
    await userEvent.type(field(dialog, "last_name"), "Rakotobe");
    await userEvent.selectOptions(field(dialog, "class_id"), "20");
    host.on("students.update", { student_id: 1, enrollment_id: 100 });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer l’inscription" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Fiche de l’élève modifiée."));
    expect(host.callsOf("students.update")).toEqual([
      {
        enrollmentId: 100,
        registration_number: "M-1",
        last_name: "Rakotobe",
        first_name: "Hery",
        gender: "",
        birth_date: "",
        birth_place: "",
        address: "Lot 7",
        guardian_name: "",
        guardian_phone: "",
        photo_data: "",
        class_id: 20,
        enrollment_date: today,
      },
    ]);
  });

  it("asks for the photos of the open folders only and saves an edit with the stored photo", async () => {
    // The host's rows say whether a pupil has a photo; the photos come on their own.
    const slim = enrolled.map(({ photo_data, ...row }) => ({ ...row, has_photo: photo_data || row.id === 1 ? 1 : 0 }));
    host.on("students.list", slim);
    host.on("students.photos", (args: Record<string, unknown>) =>
      (args.ids as number[]).map((id) => ({ id, photo_data: id === 1 ? photo + "1" : photo })),
    );
    const { props } = await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("students.photos")).toEqual([]);

    await userEvent.click(folderHeader("6e A"));
    // Rakoto has a photo, Zafy none: one request, for Rakoto only.
    await waitFor(() => expect(host.callsOf("students.photos")).toEqual([{ ids: [1] }]));
    await waitFor(() => expect(document.querySelector(".student-folder.expanded .table-avatar img")).toHaveAttribute("src", photo + "1"));

    // The edit form takes the photo from the cache, and saving keeps it.
    await userEvent.click(screen.getAllByRole("button", { name: "Modifier l’élève" })[0]);
    const dialog = screen.getByRole("dialog");
    expect(dialog.querySelector(".photo-preview img")).toHaveAttribute("src", photo + "1");
    host.on("students.update", { student_id: 1, enrollment_id: 100 });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer l’inscription" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Fiche de l’élève modifiée."));
    expect(host.callsOf("students.update")[0]).toMatchObject({ enrollmentId: 100, photo_data: photo + "1" });
    expect(host.callsOf("students.photos")).toHaveLength(1);
  });

  it("cannot save an edit before the pupil's stored photo is in", async () => {
    host.on("students.list", enrolled.map(({ photo_data, ...row }) => ({ ...row, has_photo: photo_data ? 1 : 0 })));
    // The photos' answers wait until the test lets them through.
    host.on("students.photos", (args: Record<string, unknown>) => (args.ids as number[]).map((id) => ({ id, photo_data: photo })));
    const bridge = (window as unknown as { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<unknown> } } } })
      .webkit.messageHandlers.tavelune;
    const answerNow = bridge.postMessage;
    let release: () => void = () => undefined;
    const released = new Promise<void>((resolve) => (release = resolve));
    bridge.postMessage = async (message: string) =>
      message.includes('"students.photos"') ? released.then(() => answerNow(message)) : answerNow(message);
    const answer = (_rows: unknown) => release();
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(folderHeader("5e A"));
    await userEvent.click(screen.getAllByRole("button", { name: "Modifier l’élève" })[0]);
    const dialog = screen.getByRole("dialog");
    const saveButton = within(dialog).getByRole("button", { name: "Enregistrer l’inscription" });
    await waitFor(() => expect(saveButton).toBeDisabled());
    answer([{ id: 2, photo_data: photo }]);
    await waitFor(() => expect(saveButton).toBeEnabled());
    expect(dialog.querySelector(".photo-preview img")).toHaveAttribute("src", photo);
  });

  it("takes a picked photo through the compressor and keeps the previous one when it refuses", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    const dialog = screen.getByRole("dialog");
    const chooser = dialog.querySelector("input[type=file]") as HTMLInputElement;
    expect(chooser).toHaveAttribute("accept", "image/png,image/jpeg,image/webp");
    expect(chooser.closest("label")).toHaveClass("image-file-button");
    const file = new File(["png"], "eleve.png", { type: "image/png" });

    compress.mockResolvedValueOnce(photo);
    await userEvent.upload(chooser, file);
    expect(compress).toHaveBeenCalledWith(file);
    expect(await within(dialog).findByAltText("Aperçu de l’élève")).toHaveAttribute("src", photo);

    compress.mockRejectedValueOnce(new Error("L’image ne doit pas dépasser 8 Mo."));
    await userEvent.upload(chooser, new File(["big"], "grande.png", { type: "image/png" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("L’image ne doit pas dépasser 8 Mo.", "error"));
    expect(within(dialog).getByAltText("Aperçu de l’élève")).toHaveAttribute("src", photo);
  });

  it("runs one save at a time and cannot be closed meanwhile", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    let finish: (answer: string) => void = () => {};
    const handler = (window as unknown as { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<unknown> } } } })
      .webkit.messageHandlers.tavelune;
    const answerNormally = handler.postMessage;
    handler.postMessage = (message: string) =>
      JSON.parse(message).name === "students.enrol"
        ? (host.calls.push(JSON.parse(message)), new Promise((resolve) => (finish = resolve)))
        : answerNormally(message);

    await userEvent.click(screen.getByRole("button", { name: "Inscrire / réinscrire" }));
    const dialog = screen.getByRole("dialog");
    await userEvent.type(field(dialog, "registration_number"), "M-5");
    await userEvent.type(field(dialog, "last_name"), "Be");
    fireEvent.submit(dialog.querySelector("form") as HTMLFormElement);
    fireEvent.submit(dialog.querySelector("form") as HTMLFormElement);
    expect(await within(dialog).findByRole("button", { name: "Enregistrement…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Annuler" })).toBeDisabled();
    await userEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(host.callsOf("students.enrol")).toHaveLength(1);

    finish(JSON.stringify({ student_id: 5, enrollment_id: 105, created: true }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Élève inscrit."));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("removes a pupil from the year after a confirmation and stays open after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(folderHeader("6e A"));
    await userEvent.click(screen.getAllByRole("button", { name: "Supprimer l’élève" })[0]);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Supprimer cet élève ?" })).toBeInTheDocument();
    expect(dialog.querySelector(".confirm-box.danger")?.textContent).toBe(
      "Cette action supprimera Rakoto Hery de l’année 2025–2026, ainsi que ses notes, activités et paiements liés à cette inscription. La fiche reste conservée si l’élève appartient à une autre année scolaire.",
    );

    host.fail("students.remove", "Suppression impossible : Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer définitivement" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Suppression impossible : Cette année est clôturée et ne peut plus être modifiée.",
        "error",
      ),
    );
    expect(screen.getByRole("dialog")).toBe(dialog);

    host.on("students.remove", { student_deleted: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer définitivement" }));
    await waitFor(() =>
      expect(props.refresh).toHaveBeenCalledWith("Élève supprimé de l’année scolaire avec ses données associées."),
    );
    expect(host.callsOf("students.remove")).toEqual([{ enrollmentId: 100 }, { enrollmentId: 100 }]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
