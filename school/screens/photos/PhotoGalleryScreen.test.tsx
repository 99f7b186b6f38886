import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { ageOf, shownPupils, type GalleryPupilRow, type PupilFilters } from "./galleryRows";
import { PhotoGalleryScreen } from "./PhotoGalleryScreen";
import { cardsFillingView, unmeasuredStep } from "./useCardsFillingView";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../shell/kit/observerTestSupport";

const compressImage = vi.hoisted(() => vi.fn<(file: Blob | null) => Promise<string>>());
vi.mock("../../../shell/kit", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../shell/kit")>()),
  compressImage,
}));

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });
const photo = "data:image/jpeg;base64,/9j/4AAQ";

const staffRows = [
  { id: 1, full_name: "Rabe Hery", position: "Gardien", phone: "034", email: "", photo_data: photo, active: 1 },
  { id: 2, full_name: "Rasoa Lalao", position: "Secrétaire", phone: "", email: "lalao@ecole.mg", photo_data: "", active: 1 },
];
const teacherRows = [
  { id: 5, last_name: "Rakoto", first_name: "Aina", specialty: "Gardiennage", photo_data: "" },
  { id: 6, last_name: "Randria", first_name: "Zo", specialty: "", photo_data: "" },
];

function pupil(id: number, last: string, first: string, changes: Partial<GalleryPupilRow> = {}): GalleryPupilRow {
  return {
    enrollment_id: 100 + id,
    id,
    last_name: last,
    first_name: first,
    gender: "Féminin",
    birth_date: "2015-05-10",
    photo_data: "",
    class_id: 7,
    class_name: "CM2",
    ...changes,
  };
}
// In the list's order: by class name, last name, first name.
const pupilRows = [
  pupil(1, "Rabe", "Ando", { gender: "Masculin", birth_date: "2012-01-01" }),
  pupil(2, "Rakoto", "Zoé", { birth_date: "" }),
  pupil(3, "Ébène", "Lova", { class_id: 4, class_name: "CP", gender: "", birth_date: "2021-03-03" }),
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("photos.staff", staffRows);
  host.on("photos.teachers", teacherRows);
  host.on("photos.pupils", pupilRows);
  host.on("photos.classes", [
    { id: 7, name: "CM2" },
    { id: 4, name: "CP" },
  ]);
  host.on("photos.setPhoto", null);
  host.on("photos.saveStaff", { id: 9, created: true });
  host.on("photos.deleteStaff", null);
  compressImage.mockReset();
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  render(<PhotoGalleryScreen {...props} />);
  await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return props;
}

const card = (heading: string) => screen.getByRole("heading", { name: heading, level: 2 }).closest("section") as HTMLElement;
const names = (heading: string) => [...card(heading).querySelectorAll(".photo-card-info strong")].map((n) => n.textContent);
const personCard = (name: string) => screen.getByText(name, { selector: ".photo-card-info strong" }).closest(".photo-card") as HTMLElement;
const filterSelect = (label: string) => within(card("Élèves")).getByLabelText(label) as HTMLSelectElement;

// A photo chosen on `shown`'s card is saved for that person, and the screen refreshed.
async function expectPhotoSavedFrom(shown: HTMLElement, name: string, refresh: unknown, person: { kind: string; id: number }) {
  compressImage.mockResolvedValueOnce(photo);
  await userEvent.upload(within(shown).getByLabelText(`Photo de ${name}`), new File(["x"], "photo.png", { type: "image/png" }));
  await waitFor(() => expect(refresh).toHaveBeenCalledWith("Photo enregistrée."));
  expect(host.callsOf("photos.setPhoto")).toEqual([{ ...person, photo_data: photo }]);
}

describe("ageOf", () => {
  it("counts whole years, a 29 February birthday from 1 March", () => {
    expect(ageOf("2016-02-29", new Date(2026, 1, 28, 23, 59))).toBe(9);
    expect(ageOf("2016-02-29", new Date(2026, 2, 1))).toBe(10);
    expect(ageOf("2016-02-29", new Date(2028, 1, 29))).toBe(12);
    expect(ageOf("2015-05-10", new Date(2026, 4, 9))).toBe(10);
    expect(ageOf("2015-05-10", new Date(2026, 4, 10))).toBe(11);
    expect(ageOf("", new Date())).toBeNull();
    expect(ageOf(null, new Date())).toBeNull();
  });
});

describe("shownPupils", () => {
  const now = new Date(2026, 0, 15);
  const all: PupilFilters = { search: "", classId: "", gender: "", ageBand: "" };
  const ids = (filters: Partial<PupilFilters>, sort: Parameters<typeof shownPupils>[2] = "class") =>
    shownPupils(pupilRows, { ...all, ...filters }, sort, now).map((row) => row.id);

  it("applies the four filters together", () => {
    expect(ids({})).toEqual([1, 2, 3]);
    expect(ids({ classId: "4" })).toEqual([3]);
    expect(ids({ gender: "Féminin" })).toEqual([2]); // an empty gender is hidden
    expect(ids({ search: "  RAKOTO z " })).toEqual([2]);
    expect(ids({ ageBand: "under6" })).toEqual([3]);
    expect(ids({ ageBand: "6to10" })).toEqual([]);
    expect(ids({ ageBand: "11to14" })).toEqual([1]); // the pupil without a birth date is in no band
    expect(ids({ ageBand: "15plus" })).toEqual([]);
  });

  it("sorts by the French collation, keeping the list's order on ties", () => {
    expect(ids({}, "name")).toEqual([3, 1, 2]); // "Ébène" before "Rabe"
    expect(ids({}, "gender")).toEqual([3, 2, 1]); // empty gender first
    expect(ids({}, "age")).toEqual([3, 1, 2]); // unknown age last
    expect(ids({}, "class")).toEqual([1, 2, 3]);
  });
});

describe("cardsFillingView", () => {
  it.each([
    ["not measured yet", null, 900, unmeasuredStep],
    ["four rows of five fill 900 px of 253 px rows", { rowHeight: 253, columns: 5 }, 900, 20],
    ["three rows fill the 650 px below a grid 250 px down the view", { rowHeight: 253, columns: 5 }, 650, 15],
    ["a view of exactly three rows", { rowHeight: 300, columns: 5 }, 900, 15],
    ["a card taller than the view still fills one row", { rowHeight: 1200, columns: 3 }, 900, 3],
    ["a grid below the view draws one row", { rowHeight: 253, columns: 5 }, -40, 5],
    ["a grid whose top lies above the view draws the rows above it too", { rowHeight: 250, columns: 5 }, 900 + 500, 30],
    ["a grid laid out with no height", { rowHeight: 0, columns: 5 }, 900, unmeasuredStep],
  ])("%s", (_case, rows, below, step) => {
    expect(cardsFillingView(rows, below)).toBe(step);
  });
});

describe("PhotoGalleryScreen, a long staff", () => {
  const manyTeachers = Array.from({ length: 45 }, (_, index) => ({
    id: 100 + index,
    last_name: "Prof",
    first_name: "T" + (index + 1),
    specialty: "",
    photo_data: index === 0 || index === 3 ? `${photo}T${index + 1}` : "",
  }));
  const staffNames = () => names("Personnel administratif et éducatif");
  beforeEach(() => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    host.on("photos.teachers", manyTeachers);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    watchesGone();
  });

  it("draws its cards by steps, every match reached as the end of the grid nears the view", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const everyone = ["Rabe Hery", "Rasoa Lalao", ...manyTeachers.map((row) => "Prof " + row.first_name)];
    expect(staffNames()).toEqual(everyone.slice(0, unmeasuredStep));
    endComesIntoView();
    expect(staffNames()).toEqual(everyone);
  });

  it("keeps its cards in place through a search, each showing and acting on its new person", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const search = screen.getByPlaceholderText("Rechercher un personnel par nom ou fonction…");
    await userEvent.type(search, "prof t");
    const firstCard = () => card("Personnel administratif et éducatif").querySelector(".photo-card") as HTMLElement;
    const kept = firstCard();
    expect(within(kept).getByText("Prof T1")).toBeInTheDocument();
    const firstPicture = kept.querySelector("img");
    expect(firstPicture).toHaveAttribute("src", `${photo}T1`);

    await userEvent.type(search, "4");
    expect(staffNames()).toEqual(["Prof T4", "Prof T40", "Prof T41", "Prof T42", "Prof T43", "Prof T44", "Prof T45"]);
    expect(firstCard()).toBe(kept);
    // Not the previous person's picture with a new address: that one would show until the new one decodes.
    expect(kept.querySelector("img")).toHaveAttribute("src", `${photo}T4`);
    expect(kept.querySelector("img")).toHaveAttribute("alt", "Prof T4");
    expect(kept.querySelector("img")).not.toBe(firstPicture);
    await expectPhotoSavedFrom(kept, "Prof T4", props.refresh, { kind: "teacher", id: 103 });
  });
});

describe("PhotoGalleryScreen", () => {
  it("asks for the pupils' photos apart, once, and reads them again after a refresh", async () => {
    host.on("photos.pupils", pupilRows.map(({ photo_data, ...row }, index) => ({ ...row, has_photo: index === 2 ? 0 : 1 })));
    host.on("students.photos", (args: Record<string, unknown>) =>
      (args.ids as number[]).map((id) => ({ id, photo_data: `${photo}${id}` })),
    );
    const props = screenProps({ actualActiveYear: open });
    const view = render(<PhotoGalleryScreen {...props} />);
    await waitFor(() => expect(personCard("Rabe Ando").querySelector("img")).toHaveAttribute("src", `${photo}1`));
    expect(personCard("Rakoto Zoé").querySelector("img")).toHaveAttribute("src", `${photo}2`);
    expect(personCard("Ébène Lova").querySelector("img")).toBeNull();
    expect(host.callsOf("students.photos")).toEqual([{ ids: [1, 2] }]);

    view.rerender(<PhotoGalleryScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(host.callsOf("students.photos")).toHaveLength(2));
  });

  it("keeps the pupils' cards in place through a search, each showing and acting on its new pupil", async () => {
    host.on("photos.pupils", pupilRows.map(({ photo_data, ...row }) => ({ ...row, has_photo: 1 })));
    host.on("students.photos", (args: Record<string, unknown>) =>
      (args.ids as number[]).map((id) => ({ id, photo_data: `${photo}${id}` })),
    );
    const props = await show(screenProps({ actualActiveYear: open }));
    const first = () => card("Élèves").querySelector(".photo-card") as HTMLElement;
    const kept = first();
    await waitFor(() => expect(kept.querySelector("img")).toHaveAttribute("src", `${photo}1`));
    const firstPicture = kept.querySelector("img");

    await userEvent.type(within(card("Élèves")).getByPlaceholderText("Rechercher un élève par nom…"), "lova");
    expect(names("Élèves")).toEqual(["Ébène Lova"]);
    expect(first()).toBe(kept);
    expect(within(kept).getByText(/^CP · Sexe non précisé/)).toBeInTheDocument();
    await waitFor(() => expect(kept.querySelector("img")).toHaveAttribute("src", `${photo}3`));
    expect(kept.querySelector("img")).toHaveAttribute("alt", "Ébène Lova");
    // Not the previous pupil's picture with a new address: that one would show until the new one decodes.
    expect(kept.querySelector("img")).not.toBe(firstPicture);

    await expectPhotoSavedFrom(kept, "Ébène Lova", props.refresh, { kind: "student", id: 3 });
  });

  it("shows staff, then teachers, then the year's pupils with their subtitles", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("photos.pupils")).toEqual([{ yearId: 1 }]);
    expect(names("Personnel administratif et éducatif")).toEqual(["Rabe Hery", "Rasoa Lalao", "Rakoto Aina", "Randria Zo"]);
    expect(within(personCard("Rabe Hery")).getByText("Gardien")).toBeInTheDocument();
    expect(within(personCard("Rabe Hery")).getByAltText("Rabe Hery")).toHaveAttribute("src", photo);
    expect(within(personCard("Rakoto Aina")).getByText("Enseignant · Gardiennage")).toBeInTheDocument();
    expect(within(personCard("Randria Zo")).getByText("Enseignant")).toBeInTheDocument();
    // Staff cards can be edited and deleted; teacher and pupil cards only take a photo.
    expect(within(personCard("Rabe Hery")).getByRole("button", { name: "Modifier" })).toBeInTheDocument();
    expect(within(personCard("Rabe Hery")).getByRole("button", { name: "Supprimer" })).toHaveClass("danger");
    expect(within(personCard("Rakoto Aina")).getAllByRole("button").map((b) => b.textContent)).toEqual(["Photo"]);

    expect(within(card("Élèves")).getByText("3 élève(s) affiché(s)")).toBeInTheDocument();
    expect(names("Élèves")).toEqual(["Rabe Ando", "Rakoto Zoé", "Ébène Lova"]);
    expect(within(personCard("Rakoto Zoé")).getByText("CM2 · Féminin")).toBeInTheDocument();
    expect(within(personCard("Ébène Lova")).getByText(/^CP · Sexe non précisé · \d+ ans$/)).toBeInTheDocument();
    expect([...filterSelect("Classe").options].map((o) => o.text)).toEqual(["Toutes les classes", "CM2", "CP"]);

    await userEvent.selectOptions(filterSelect("Sexe"), "Masculin");
    expect(names("Élèves")).toEqual(["Rabe Ando"]);
    expect(within(card("Élèves")).getByText("1 élève(s) affiché(s)")).toBeInTheDocument();
    await userEvent.type(within(card("Élèves")).getByPlaceholderText("Rechercher un élève par nom…"), "zzz");
    expect(within(card("Élèves")).getByText("Aucun élève pour ces filtres")).toBeInTheDocument();
  });

  it("searches the staff by name or function, in any case", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const search = screen.getByPlaceholderText("Rechercher un personnel par nom ou fonction…");
    for (const typed of ["  gard", "GARD"]) {
      await userEvent.clear(search);
      await userEvent.type(search, typed);
      expect(names("Personnel administratif et éducatif")).toEqual(["Rabe Hery", "Rakoto Aina"]);
    }
    await userEvent.clear(search);
    await userEvent.type(search, "personne");
    expect(screen.getByText("Aucun personnel ne correspond à la recherche")).toBeInTheDocument();
  });

  it("replaces a card's photo on its own record, and reports a failure", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const picture = new File(["x"], "ando.png", { type: "image/png" });
    compressImage.mockResolvedValueOnce(photo);
    await userEvent.upload(within(personCard("Rabe Ando")).getByLabelText("Photo de Rabe Ando"), picture);
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Photo enregistrée."));
    expect(compressImage).toHaveBeenCalledWith(picture);
    expect(host.callsOf("photos.setPhoto")).toEqual([{ kind: "student", id: 1, photo_data: photo }]);

    compressImage.mockResolvedValueOnce(photo);
    await userEvent.upload(within(personCard("Rakoto Aina")).getByLabelText("Photo de Rakoto Aina"), picture);
    await waitFor(() => expect(host.callsOf("photos.setPhoto")).toHaveLength(2));
    expect(host.callsOf("photos.setPhoto")[1]).toEqual({ kind: "teacher", id: 5, photo_data: photo });

    // No file chosen: the photo is cleared.
    compressImage.mockResolvedValueOnce("");
    fireEvent.change(within(personCard("Rabe Hery")).getByLabelText("Photo de Rabe Hery"), { target: { files: [] } });
    await waitFor(() => expect(host.callsOf("photos.setPhoto")).toHaveLength(3));
    expect(host.callsOf("photos.setPhoto")[2]).toEqual({ kind: "staff", id: 1, photo_data: "" });

    compressImage.mockRejectedValueOnce(new Error("Le format de l’image n’est pas reconnu."));
    await userEvent.upload(within(personCard("Rabe Ando")).getByLabelText("Photo de Rabe Ando"), picture);
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Le format de l’image n’est pas reconnu.", "error"));
    expect(host.callsOf("photos.setPhoto")).toHaveLength(3);
  });

  it("adds a staff entry through the form, with its photo previewed", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Ajouter un personnel" }));
    const dialog = screen.getByRole("heading", { name: "Ajouter un personnel", level: 2 }).closest(".modal") as HTMLElement;
    const fullName = within(dialog).getByLabelText(/Nom complet/);
    expect(fullName).toHaveFocus();
    expect((within(dialog).getByLabelText(/Fonction/) as HTMLSelectElement).value).toBe("Directeur / Directrice");
    expect(within(dialog).getByText("JPEG, PNG ou WebP (source 8 Mo maximum), automatiquement compressée autour de 10 Ko.")).toBeInTheDocument();

    await userEvent.type(fullName, " Be Marc ");
    await userEvent.selectOptions(within(dialog).getByLabelText(/Fonction/), "Planton");
    await userEvent.type(within(dialog).getByLabelText("Téléphone"), "033 12");
    compressImage.mockResolvedValueOnce(photo);
    await userEvent.upload(within(dialog).getByLabelText(/^Photo/), new File(["x"], "marc.jpg", { type: "image/jpeg" }));
    expect(await within(dialog).findByAltText("Aperçu")).toHaveAttribute("src", photo);
    compressImage.mockRejectedValueOnce(new Error("L’image ne doit pas dépasser 8 Mo."));
    await userEvent.upload(within(dialog).getByLabelText(/^Photo/), new File(["x"], "grand.jpg", { type: "image/jpeg" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("L’image ne doit pas dépasser 8 Mo.", "error"));
    expect(within(dialog).getByAltText("Aperçu")).toHaveAttribute("src", photo);

    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Personnel ajouté à la galerie."));
    expect(host.callsOf("photos.saveStaff")).toEqual([
      { id: null, full_name: " Be Marc ", position: "Planton", phone: "033 12", email: "", photo_data: photo },
    ]);
    expect(document.querySelector(".modal")).toBeNull();
  });

  it("edits a staff entry, and keeps the form open when the save fails", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(personCard("Rasoa Lalao")).getByRole("button", { name: "Modifier" }));
    const dialog = screen.getByRole("heading", { name: "Modifier le personnel", level: 2 }).closest(".modal") as HTMLElement;
    expect((within(dialog).getByLabelText("E-mail") as HTMLInputElement).value).toBe("lalao@ecole.mg");
    expect((within(dialog).getByLabelText(/Fonction/) as HTMLSelectElement).value).toBe("Secrétaire");

    host.fail("photos.saveStaff", "Saisissez une adresse e-mail valide.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Saisissez une adresse e-mail valide.", "error"));
    expect(document.querySelector(".modal")).not.toBeNull();

    host.on("photos.saveStaff", { id: 2, created: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Fiche du personnel modifiée."));
    expect(host.callsOf("photos.saveStaff").at(-1)).toMatchObject({ id: 2, full_name: "Rasoa Lalao", position: "Secrétaire" });
  });

  it("deletes a staff entry after confirmation; a failure leaves the confirmation open", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(personCard("Rabe Hery")).getByRole("button", { name: "Supprimer" }));
    expect(screen.getByRole("heading", { name: "Supprimer Rabe Hery ?" })).toBeInTheDocument();
    expect(screen.getByText("La fiche et sa photo seront supprimées de la galerie.")).toBeInTheDocument();
    const dialog = document.querySelector(".modal") as HTMLElement;

    host.fail("photos.deleteStaff", "Fiche du personnel introuvable.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Fiche du personnel introuvable.", "error"));
    expect(document.querySelector(".modal")).not.toBeNull();

    host.on("photos.deleteStaff", null);
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Fiche du personnel supprimée."));
    expect(host.callsOf("photos.deleteStaff").at(-1)).toEqual({ id: 1 });
    expect(document.querySelector(".modal")).toBeNull();
  });

  it("makes the whole screen read-only in a closed year", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByRole("button", { name: "Ajouter un personnel" })).toBeDisabled();
    expect(document.querySelectorAll(".photo-card")).toHaveLength(7);
    expect(document.querySelector(".photo-card-actions")).toBeNull();
  });

  it("without a viewed year, lists and edits the staff and shows no pupil", async () => {
    await show(screenProps());
    expect(host.callsOf("photos.pupils")).toEqual([]);
    expect(screen.getByRole("button", { name: "Ajouter un personnel" })).toBeEnabled();
    expect(within(personCard("Rabe Hery")).getByRole("button", { name: "Modifier" })).toBeInTheDocument();
    expect(within(card("Élèves")).getByText("0 élève(s) affiché(s)")).toBeInTheDocument();
    expect(within(card("Élèves")).getByText("Aucun élève pour ces filtres")).toBeInTheDocument();
  });

  it("says when there is nobody on the staff", async () => {
    host.on("photos.staff", []);
    host.on("photos.teachers", []);
    await show(screenProps({ actualActiveYear: open }));
    expect(screen.getByText("Aucune photo du personnel")).toBeInTheDocument();
  });
});
