import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { compressImage } from "../../../shell/kit/compressImage";
import { installFakeHost, screenProps, sessionUser, type FakeHost } from "../years/screenTestSupport";
import { SchoolSettingsScreen } from "./SchoolSettingsScreen";
import type { DisciplineSection, SchoolSettingsRow } from "./settingsForm";

vi.mock("../../../shell/kit/compressImage", () => ({ compressImage: vi.fn() }));
const compress = vi.mocked(compressImage);

const logo = "data:image/jpeg;base64,/9j/AAAA";

const storedRow: SchoolSettingsRow = {
  id: 1,
  name: "Collège Sainte-Famille",
  short_name: "CSF",
  address: "Lot II A 12",
  phone: null,
  email: "contact@csf.mg",
  nif: "4001",
  stat: "8530",
  authorization_number: "042/MEN",
  authorization_date: "2010-09-01",
  director_name: "Rakoto Jean",
  slogan: "",
  currency: "",
  school_discipline: "Ancien règlement",
  logo_data: "",
  background_color: "#eef7f5",
};

// What the page sends: the 14 edited fields, null read as empty, never the legacy rules text.
const storedForm = {
  name: "Collège Sainte-Famille",
  short_name: "CSF",
  address: "Lot II A 12",
  phone: "",
  email: "contact@csf.mg",
  nif: "4001",
  stat: "8530",
  authorization_number: "042/MEN",
  authorization_date: "2010-09-01",
  director_name: "Rakoto Jean",
  logo_data: "",
  background_color: "#eef7f5",
  currency: "",
  slogan: "",
};

const section = (id: number, title: string, content = ""): DisciplineSection => ({ id, title, content, sort_order: id });

let host: FakeHost;
let sections: DisciplineSection[];

beforeEach(() => {
  host = installFakeHost();
  sections = [section(1, "Retards", "Trois retards = un avertissement."), section(2, "Absences")];
  host.on("settings.get", [storedRow]);
  host.on("settings.sections", () => sections);
  host.on("settings.save", null);
  host.on("settings.saveSection", () => ({ created: true }));
  host.on("settings.deleteSection", null);
  document.documentElement.style.removeProperty("--app-bg");
  compress.mockReset();
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

async function showScreen(changes: Parameters<typeof screenProps>[0] = {}) {
  const props = screenProps(changes);
  render(
    <main className="workspace">
      <SchoolSettingsScreen {...props} />
    </main>,
  );
  await screen.findByDisplayValue("Collège Sainte-Famille");
  return props;
}

const field = (label: string) => screen.getByLabelText(label, { exact: false, selector: "input, textarea" });
const colourText = () => screen.getByLabelText("Code de la couleur de fond");
const setColourText = (value: string) => fireEvent.change(colourText(), { target: { value } });

type HostWindow = Window & { webkit: { messageHandlers: { tavelune: { postMessage: (message: string) => Promise<unknown> } } } };

// Holds the host's answer to the next calls of `name` until the test gives it (never, when not given).
function holdAnswers(name: string) {
  const handler = (window as unknown as HostWindow).webkit.messageHandlers.tavelune;
  const answerNow = handler.postMessage;
  let release: (value: unknown) => void = () => {};
  handler.postMessage = (message: string) => {
    if ((JSON.parse(message) as { name: string }).name !== name) return answerNow(message);
    void answerNow(message).catch(() => {});
    return new Promise((resolve) => (release = (value) => resolve(JSON.stringify(value))));
  };
  return {
    answer: (value: unknown) => release(value),
    stop: () => (handler.postMessage = answerNow),
  };
}

describe("settings form", () => {
  it("shows the loading indicator until the row arrives, then the stored values", async () => {
    const held = holdAnswers("settings.get");
    render(<SchoolSettingsScreen {...screenProps()} />);
    expect(screen.getByText("Chargement…")).toBeInTheDocument();
    await act(async () => held.answer([storedRow]));
    expect(await screen.findByDisplayValue("Collège Sainte-Famille")).toBeInTheDocument();
    // An empty currency shows MGA; the logo preview shows the school icon.
    expect(field("Devise de l’école")).toHaveValue("MGA");
    expect(screen.queryByAltText("Logo de l’école")).not.toBeInTheDocument();
    expect(screen.getByText("Aucune règle détaillée.")).toBeInTheDocument();
  });

  it("saves the form as edited, then refreshes with the success message", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    await user.clear(field("Nom officiel"));
    await user.type(field("Nom officiel"), "Lycée Nouveau");
    await user.type(field("Slogan de l’école"), "Réussir ensemble");
    await user.click(screen.getByRole("button", { name: "Enregistrer les paramètres" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Informations de l’établissement enregistrées."));
    expect(host.callsOf("settings.save")).toEqual([
      { settings: { ...storedForm, name: "Lycée Nouveau", slogan: "Réussir ensemble" } },
    ]);
  });

  it("lets the field constraints stop a submission, and reports a refused save without refreshing", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    await user.clear(field("Nom officiel"));
    await user.click(screen.getByRole("button", { name: "Enregistrer les paramètres" }));
    await user.type(field("Nom officiel"), "X");
    setColourText("#12");
    await user.click(screen.getByRole("button", { name: "Enregistrer la couleur" }));
    expect(host.callsOf("settings.save")).toEqual([]);

    host.fail("settings.save", "Le logo de l’école n’est pas une image JPEG valide : choisissez-le de nouveau.");
    setColourText("#123456");
    await user.click(screen.getByRole("button", { name: "Enregistrer la couleur" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Le logo de l’école n’est pas une image JPEG valide : choisissez-le de nouveau.", "error"),
    );
    expect(props.refresh).not.toHaveBeenCalled();
    expect(field("Nom officiel")).toHaveValue("X");
  });

  it("applies the background colour live: swatches and the picker at once, typed text only when complete", async () => {
    const user = userEvent.setup();
    await showScreen();
    const root = () => document.documentElement.style.getPropertyValue("--app-bg");
    await user.click(screen.getByTitle("#f2eefb"));
    expect(root()).toBe("#f2eefb");
    expect(colourText()).toHaveValue("#f2eefb");
    fireEvent.input(screen.getByLabelText("Couleur de fond"), { target: { value: "#aabbcc" } });
    expect(root()).toBe("#aabbcc");
    setColourText("#12345");
    expect(root()).toBe("#aabbcc");
    expect(colourText()).toHaveValue("#12345");
    setColourText("#123456");
    expect(root()).toBe("#123456");
  });

  it("takes the compressed logo, keeps it when compression fails, and removes it", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    const chooser = document.querySelector<HTMLInputElement>("input[type=file]")!;
    expect(chooser).toHaveAttribute("accept", "image/png,image/jpeg,image/webp");
    compress.mockResolvedValueOnce(logo);
    await user.upload(chooser, new File(["x"], "logo.png", { type: "image/png" }));
    expect(await screen.findByAltText("Logo de l’école")).toHaveAttribute("src", logo);

    compress.mockRejectedValueOnce(new Error("L’image ne doit pas dépasser 8 Mo."));
    await user.upload(chooser, new File(["y"], "grand.png", { type: "image/png" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("L’image ne doit pas dépasser 8 Mo.", "error"));
    expect(screen.getByAltText("Logo de l’école")).toHaveAttribute("src", logo);

    await user.click(screen.getByRole("button", { name: "Retirer" }));
    expect(screen.queryByAltText("Logo de l’école")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Enregistrer les paramètres" }));
    await waitFor(() => expect(host.callsOf("settings.save")).toHaveLength(1));
    expect(host.callsOf("settings.save")[0]).toMatchObject({ settings: { logo_data: "" } });
  });
});

describe("discipline sections", () => {
  it("adds a preset section with the unsaved form, reloads the list and keeps the workspace scroll", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    const workspace = document.querySelector<HTMLElement>(".workspace")!;
    await user.clear(field("Nom officiel"));
    await user.type(field("Nom officiel"), "Lycée Nouveau");
    workspace.scrollTop = 640;
    host.on("settings.saveSection", () => {
      workspace.scrollTop = 0;
      sections = [...sections, section(3, "Comportement", "Respect")];
      return { created: true };
    });

    await user.click(screen.getByRole("button", { name: "Comportement" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Nouvelle section de discipline")).toBeInTheDocument();
    expect(within(dialog).getByLabelText("Nom de la section", { exact: false })).toHaveValue("Comportement");
    await user.type(within(dialog).getByLabelText("Règles de cette section"), "Respect");
    await user.click(within(dialog).getByRole("button", { name: "Enregistrer la section" }));

    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Section de discipline créée."));
    expect(host.callsOf("settings.saveSection")).toEqual([
      { settings: { ...storedForm, name: "Lycée Nouveau" }, id: null, title: "Comportement", content: "Respect" },
    ]);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(await screen.findByText("Respect")).toBeInTheDocument();
    expect(workspace.scrollTop).toBe(640);
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it("opens Autre empty, edits a section by its id, and keeps the dialog open on a refusal", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    await user.click(screen.getByRole("button", { name: "Autre" }));
    expect(screen.getByLabelText("Nom de la section", { exact: false })).toHaveValue("");
    await user.click(screen.getByRole("button", { name: "Annuler" }));

    const absences = document.querySelector("[data-section-id='2']") as HTMLElement;
    await user.click(within(absences).getByTitle("Modifier"));
    expect(screen.getByText("Modifier la section")).toBeInTheDocument();
    const title = screen.getByLabelText("Nom de la section", { exact: false });
    expect(title).toHaveValue("Absences");
    await user.type(title, " répétées");
    await user.click(screen.getByRole("button", { name: "Enregistrer la section" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Section de discipline modifiée."));
    expect(host.callsOf("settings.saveSection")[0]).toMatchObject({ id: 2, title: "Absences répétées" });

    host.fail("settings.saveSection", "Une section de discipline porte déjà ce nom (« retards »).");
    await user.click(screen.getByRole("button", { name: "Retards" }));
    await user.clear(screen.getByLabelText("Nom de la section", { exact: false }));
    await user.type(screen.getByLabelText("Nom de la section", { exact: false }), "retards");
    await user.click(screen.getByRole("button", { name: "Enregistrer la section" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Une section de discipline porte déjà ce nom (« retards »).", "error"),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("deletes a section only after the web view's confirmation", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const retards = () => document.querySelector("[data-section-id='1']") as HTMLElement;
    await user.click(within(retards()).getByTitle("Supprimer"));
    expect(confirm).toHaveBeenLastCalledWith("Supprimer la section « Retards » ?");
    expect(host.callsOf("settings.deleteSection")).toEqual([]);

    host.on("settings.deleteSection", () => {
      sections = sections.filter((row) => row.id !== 1);
      return null;
    });
    await user.click(within(retards()).getByTitle("Supprimer"));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Section de discipline supprimée."));
    expect(host.callsOf("settings.deleteSection")).toEqual([{ settings: storedForm, id: 1 }]);
    await waitFor(() => expect(screen.queryByText("Trois retards = un avertissement.")).not.toBeInTheDocument());

    sections = [];
    host.on("settings.deleteSection", null);
    confirm.mockReturnValue(true);
    await user.click(within(document.querySelector("[data-section-id='2']") as HTMLElement).getByTitle("Supprimer"));
    expect(await screen.findByText("Aucune section de discipline")).toBeInTheDocument();
  });
});

describe("backup and restore", () => {
  it("shows the success toast only when the backup was written, and the busy text meanwhile", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    host.on("backup_database", false);
    const held = holdAnswers("backup_database");
    await user.click(screen.getByRole("button", { name: "Créer une sauvegarde" }));
    expect(screen.getByRole("button", { name: "Traitement…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Restaurer une sauvegarde" })).toBeDisabled();
    await act(async () => held.answer(false));
    held.stop();
    expect(screen.getByRole("button", { name: "Créer une sauvegarde" })).toBeEnabled();
    expect(props.notify).not.toHaveBeenCalled();

    host.on("backup_database", true);
    await user.click(screen.getByRole("button", { name: "Créer une sauvegarde" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Sauvegarde complète créée avec succès."));

    host.fail("backup_database", "Sauvegarde impossible : No space left on device (os error 28)");
    await user.click(screen.getByRole("button", { name: "Créer une sauvegarde" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenLastCalledWith("Sauvegarde impossible : No space left on device (os error 28)", "error"),
    );
    expect(screen.getByRole("button", { name: "Créer une sauvegarde" })).toBeEnabled();
  });

  it("asks before a restore; a cancelled dialog or a refused file gives both buttons back", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    host.on("restore_database", false);
    const restore = () => screen.getByRole("button", { name: "Restaurer une sauvegarde" });
    await user.click(restore());
    expect(confirm).toHaveBeenCalledWith(
      "Restaurer cette sauvegarde ? Les données actuelles seront remplacées et l’application redémarrera. " +
        "Une copie de sécurité automatique sera conservée.",
    );
    expect(host.callsOf("restore_database")).toEqual([]);

    confirm.mockReturnValue(true);
    await user.click(restore());
    await waitFor(() => expect(host.callsOf("restore_database")).toHaveLength(1));
    await waitFor(() => expect(restore()).toBeEnabled());
    expect(props.notify).not.toHaveBeenCalled();

    host.fail("restore_database", "Le fichier choisi n’est pas une sauvegarde SQLite valide.");
    await user.click(restore());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Le fichier choisi n’est pas une sauvegarde SQLite valide.", "error"),
    );
    expect(restore()).toBeEnabled();
    expect(screen.getByRole("button", { name: "Créer une sauvegarde" })).toBeEnabled();

    // The restart under way: no answer comes, the buttons stay disabled.
    host.on("restore_database", null);
    holdAnswers("restore_database");
    await user.click(restore());
    await waitFor(() => expect(restore()).toBeDisabled());
  });

  it("outside the desktop host, says the operations belong to the installed application", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    host.uninstall();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await user.click(screen.getByRole("button", { name: "Créer une sauvegarde" }));
    await user.click(screen.getByRole("button", { name: "Restaurer une sauvegarde" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledTimes(2));
    expect(props.notify).toHaveBeenNthCalledWith(1, "La sauvegarde n’est disponible que dans l’application de bureau installée.", "error");
    expect(props.notify).toHaveBeenNthCalledWith(2, "La restauration n’est disponible que dans l’application de bureau installée.", "error");
  });
});

describe("full reset", () => {
  it("is not offered to a secretary, who keeps the backup card", async () => {
    await showScreen({ user: sessionUser("secretaire") });
    expect(screen.queryByText("Maintenance avancée")).not.toBeInTheDocument();
    expect(screen.queryByText("Réinitialiser entièrement l’application")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Créer une sauvegarde" })).toBeInTheDocument();
    // A restore replaces the accounts too: it is the director's alone.
    expect(screen.queryByRole("button", { name: "Restaurer une sauvegarde" })).not.toBeInTheDocument();
    expect(screen.getByText("La restauration d’une sauvegarde est réservée au directeur.")).toBeInTheDocument();
  });

  it("needs the typed word (case and blanks aside) and reports a failure", async () => {
    const user = userEvent.setup();
    const props = await showScreen();
    expect(document.querySelector("details.maintenance-zone summary")).toHaveTextContent("Maintenance avancée");
    await user.click(screen.getByText("Réinitialiser entièrement l’application"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Réinitialisation complète")).toBeInTheDocument();
    const word = within(dialog).getByLabelText("Pour confirmer", { exact: false });
    const confirm = () => within(dialog).getByRole("button", { name: /Effacer toutes les données|Réinitialisation…/ });
    expect(confirm()).toBeDisabled();
    await user.type(word, "  reinitialise");
    expect(confirm()).toBeDisabled();
    await user.type(word, "r ");
    expect(confirm()).toBeEnabled();

    host.fail("reset_application_data", "Réinitialisation impossible : Permission denied (os error 13)");
    await user.click(confirm());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Réinitialisation impossible : Permission denied (os error 13)", "error"),
    );
    expect(confirm()).toHaveTextContent("Effacer toutes les données");
    expect(confirm()).toBeEnabled();

    // While the reset runs (the program is restarting), nothing in the dialog closes it.
    host.on("reset_application_data", null);
    holdAnswers("reset_application_data");
    await user.click(confirm());
    expect(await within(dialog).findByText("Réinitialisation…")).toBeInTheDocument();
    expect(word).toBeDisabled();
    await user.click(within(dialog).getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(host.callsOf("reset_application_data")).toHaveLength(2);
  });
});
