import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import {
  CertificatesScreen,
  certificatePlaceholders,
  enrollmentMatches,
  withPlaceholder,
  type CertificateEnrollmentRow,
  type CertificateTemplateRow,
} from "./CertificatesScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const seed: CertificateTemplateRow = {
  id: 1,
  name: "Certificat de scolarité",
  title: "CERTIFICAT DE SCOLARITÉ",
  body: "Je soussigné(e), {{DIRECTEUR}}…",
  source_file_name: "",
};
const success: CertificateTemplateRow = {
  id: 4,
  name: "Attestation de réussite",
  title: "ATTESTATION",
  body: "{{NOM_ELEVE}} a réussi.",
  source_file_name: "reussite.docx",
};
const pupils: CertificateEnrollmentRow[] = [
  { enrollment_id: 21, enrollment_date: "2025-09-10", registration_number: "E-02", last_name: "Andria", first_name: "Bema", class_name: "5e B", room: "" },
  { enrollment_id: 20, enrollment_date: "2025-09-08", registration_number: "MAT-014", last_name: "Rakoto", first_name: "Aina", class_name: "6e A", room: "Salle 3" },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("certificates.templates", [seed, success]);
  host.on("certificates.enrollments", pupils);
});
afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

const body = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: /Contenu du modèle/ });
const nameField = () => screen.getByRole<HTMLInputElement>("textbox", { name: /Nom du modèle/ });
const templateSelect = () => screen.getByRole<HTMLSelectElement>("combobox", { name: "Modèle enregistré" });
const pupilSelect = () => screen.getByRole<HTMLSelectElement>("combobox", { name: /Élève/ });
const generate = () => screen.getByRole<HTMLButtonElement>("button", { name: /Générer le certificat PDF/ });

async function shown(props = screenProps({ actualActiveYear: open })) {
  render(<CertificatesScreen {...props} />);
  await waitFor(() => expect(nameField().value).toBe("Certificat de scolarité"));
  return props;
}

describe("the template form", () => {
  it("starts on the first template and switches between stored, new and blank templates", async () => {
    const user = userEvent.setup();
    await shown();
    expect(screen.getByRole("heading", { name: "Délivrance certificat" })).toBeTruthy();
    expect(screen.getByText("Modèles acceptés :").tagName).toBe("STRONG");
    expect([...templateSelect().options].map((o) => o.textContent)).toEqual([
      "Nouveau modèle",
      "Certificat de scolarité",
      "Attestation de réussite",
    ]);
    expect(body().value).toBe(seed.body);
    expect(screen.getByRole("button", { name: "Supprimer" })).toBeTruthy();

    await user.selectOptions(templateSelect(), "4");
    expect(nameField().value).toBe("Attestation de réussite");
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: /Titre imprimé/ }).value).toBe("ATTESTATION");

    await user.click(screen.getByRole("button", { name: "Nouveau" }));
    expect(nameField().value).toBe("");
    expect(body().value).toBe("");
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: /Titre imprimé/ }).value).toBe("CERTIFICAT DE SCOLARITÉ");
    expect(templateSelect().value).toBe("");
    expect(screen.queryByRole("button", { name: "Supprimer" })).toBeNull();
  });

  it("stays blank when no template is stored", async () => {
    host.on("certificates.templates", []);
    render(<CertificatesScreen {...screenProps({ actualActiveYear: open })} />);
    await waitFor(() => expect(screen.getByRole("button", { name: /Enregistrer le modèle/ })).toBeTruthy());
    expect(nameField().value).toBe("");
    expect(screen.getByText("Enregistrez ou choisissez un modèle")).toBeTruthy();
  });

  it("appends placeholders with one blank between words", async () => {
    expect(withPlaceholder("", "{{CLASSE}}")).toBe("{{CLASSE}}");
    expect(withPlaceholder("né(e) le", "{{DATE_NAISSANCE}}")).toBe("né(e) le {{DATE_NAISSANCE}}");
    expect(withPlaceholder("classe ", "{{CLASSE}}")).toBe("classe {{CLASSE}}");
    expect(withPlaceholder("ligne\n", "{{CLASSE}}")).toBe("ligne\n {{CLASSE}}");

    const user = userEvent.setup();
    await shown();
    const buttons = within(document.querySelector(".placeholder-list") as HTMLElement).getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual([...certificatePlaceholders]);
    await user.click(screen.getByRole("button", { name: "Nouveau" }));
    await user.click(screen.getByRole("button", { name: "{{NOM_ELEVE}}" }));
    await user.type(body(), " , matricule");
    await user.click(screen.getByRole("button", { name: "{{MATRICULE}}" }));
    expect(body().value).toBe("{{NOM_ELEVE}} , matricule {{MATRICULE}}");
  });

  it("creates a template, keeps its new id and updates it on the next save", async () => {
    const user = userEvent.setup();
    const props = await shown();
    host.on("certificates.save", (args) => ({ id: args.id ?? 9, created: args.id == null }));
    await user.click(screen.getByRole("button", { name: "Nouveau" }));
    await user.type(nameField(), "Attestation de fréquentation");
    await user.type(body(), "{{{{NOM_ELEVE}} est assidu(e).");
    await user.click(screen.getByRole("button", { name: /Enregistrer le modèle/ }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Modèle de certificat créé."));
    expect(host.callsOf("certificates.save")[0]).toEqual({
      id: null,
      yearId: 1,
      name: "Attestation de fréquentation",
      title: "CERTIFICAT DE SCOLARITÉ",
      body: "{{NOM_ELEVE}} est assidu(e).",
      source_file_name: "",
    });
    expect(screen.getByRole("button", { name: "Supprimer" })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: /Enregistrer le modèle/ }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Modèle de certificat modifié."));
    expect(host.callsOf("certificates.save")[1].id).toBe(9);
  });

  it("shows a refused save in an error toast and reloads nothing", async () => {
    const user = userEvent.setup();
    const props = await shown();
    host.fail("certificates.save", "error returned from database: (code: 19) UNIQUE constraint failed: certificate_templates.name");
    await user.click(screen.getByRole("button", { name: /Enregistrer le modèle/ }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "error returned from database: (code: 19) UNIQUE constraint failed: certificate_templates.name",
        "error",
      ),
    );
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it("keeps the delete button in a closed year, where the host refuses it", async () => {
    const user = userEvent.setup();
    const props = await shown(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>("button", { name: /Enregistrer le modèle/ }).disabled).toBe(true);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    host.fail("certificates.delete", "Cette année est clôturée et ne peut plus être modifiée.");
    await user.click(screen.getByRole("button", { name: "Supprimer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(nameField().value).toBe("Certificat de scolarité");
  });

  it("deletes after the web view's prompt and leaves a blank form", async () => {
    const user = userEvent.setup();
    const props = await shown();
    host.on("certificates.delete", null);
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await user.click(screen.getByRole("button", { name: "Supprimer" }));
    expect(confirm).toHaveBeenCalledWith("Supprimer le modèle « Certificat de scolarité » ?");
    expect(host.callsOf("certificates.delete")).toEqual([]);

    confirm.mockReturnValue(true);
    await user.click(screen.getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Modèle supprimé."));
    expect(host.callsOf("certificates.delete")).toEqual([{ id: 1, yearId: 1 }]);
    expect(nameField().value).toBe("");
  });
});

describe("importing a template file", () => {
  const choose = (file: File | null) => {
    const input = document.querySelector<HTMLInputElement>("input[type=file]")!;
    expect(input.accept).toBe(".docx,.txt,.md");
    Object.defineProperty(input, "files", { configurable: true, value: file ? [file] : [] });
    fireEvent.change(input);
  };

  it("sends the bytes in base64 and names a blank form after the file", async () => {
    const user = userEvent.setup();
    const props = await shown();
    host.on("certificates.readFile", { text: "Texte {{NOM_ELEVE}}" });
    await user.click(screen.getByRole("button", { name: "Nouveau" }));
    choose(new File(["Bonjour à tous"], "Attestation.finale.docx"));
    await waitFor(() => expect(body().value).toBe("Texte {{NOM_ELEVE}}"));
    expect(host.callsOf("certificates.readFile")).toEqual([
      { fileName: "Attestation.finale.docx", content: btoa(String.fromCharCode(...new TextEncoder().encode("Bonjour à tous"))) },
    ]);
    expect(nameField().value).toBe("Attestation.finale");
    expect(props.notify).toHaveBeenCalledWith("Le texte du modèle a été importé. Vérifiez-le puis enregistrez-le.", "success");

    // Importing over a stored template keeps its id and name; the next save replaces its text.
    host.on("certificates.save", (args) => ({ id: args.id, created: false }));
    await user.selectOptions(templateSelect(), "4");
    choose(new File(["x"], "nouveau.md"));
    await waitFor(() => expect(body().value).toBe("Texte {{NOM_ELEVE}}"));
    expect(nameField().value).toBe("Attestation de réussite");
    await user.click(screen.getByRole("button", { name: /Enregistrer le modèle/ }));
    await waitFor(() => expect(host.callsOf("certificates.save")).toHaveLength(1));
    expect(host.callsOf("certificates.save")[0]).toMatchObject({ id: 4, source_file_name: "nouveau.md" });
  });

  it("refuses a file over 10 MiB before reading or sending it, and takes one of exactly 10 MiB", async () => {
    const props = await shown();
    host.on("certificates.readFile", { text: "Texte" });
    const read = vi.spyOn(FileReader.prototype, "readAsDataURL");
    const sized = (bytes: number) => {
      const file = new File(["x"], "grand.txt");
      Object.defineProperty(file, "size", { value: bytes });
      return file;
    };
    choose(sized(10 * 1024 * 1024 + 1));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Ce fichier modèle est trop volumineux (10 Mo au plus).", "error"),
    );
    expect(read).not.toHaveBeenCalled();
    expect(host.callsOf("certificates.readFile")).toEqual([]);
    expect(body().value).toBe(seed.body);

    choose(sized(10 * 1024 * 1024));
    await waitFor(() => expect(host.callsOf("certificates.readFile")).toHaveLength(1));
    await waitFor(() => expect(body().value).toBe("Texte"));
  });

  it("shows the host's refusal and keeps the form", async () => {
    const props = await shown();
    host.fail("certificates.readFile", "Format non pris en charge. Utilisez un fichier DOCX, TXT ou MD.");
    choose(new File(["x"], "ancien.doc"));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Format non pris en charge. Utilisez un fichier DOCX, TXT ou MD.", "error"),
    );
    host.fail("certificates.readFile", "Choisissez un fichier modèle.");
    choose(null);
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Choisissez un fichier modèle.", "error"));
    expect(host.callsOf("certificates.readFile")[1]).toEqual({});
    expect(body().value).toBe(seed.body);
  });
});

describe("issuing a certificate", () => {
  it("searches the pupils, then issues the stored template with the date and the trimmed number", async () => {
    const user = userEvent.setup();
    const props = await shown();
    expect([...pupilSelect().options].map((o) => o.textContent)).toEqual([
      "Sélectionner…",
      "E-02 · Andria Bema · 5e B",
      "MAT-014 · Rakoto Aina · 6e A",
    ]);
    expect(generate().disabled).toBe(true);
    await user.type(screen.getByPlaceholderText("Rechercher par élève, matricule ou classe…"), "  6E a ");
    expect([...pupilSelect().options].map((o) => o.value)).toEqual(["", "20"]);
    await user.selectOptions(pupilSelect(), "20");
    fireEvent.change(screen.getByLabelText("Date de délivrance"), { target: { value: "2026-06-30" } });
    await user.type(screen.getByPlaceholderText("Automatique"), " N-7 ");
    expect(screen.getByText("CERTIFICAT DE SCOLARITÉ", { selector: ".certificate-summary strong" })).toBeTruthy();

    host.on("certificates.issue", true);
    await user.click(generate());
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Certificat généré avec succès.", "success"));
    expect(host.callsOf("certificates.issue")).toEqual([
      { yearId: 1, enrollmentId: 20, templateId: 1, issueDate: "2026-06-30", certificateNumber: "N-7" },
    ]);

    host.on("certificates.issue", false);
    await user.click(generate());
    await waitFor(() => expect(host.callsOf("certificates.issue")).toHaveLength(2));
    expect(props.notify).toHaveBeenCalledTimes(1);

    host.fail("certificates.issue", "L’élève est introuvable dans l’année affichée.");
    await user.click(generate());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Génération du certificat impossible : L’élève est introuvable dans l’année affichée.",
        "error",
      ),
    );
  });

  it("needs a stored template and a year with pupils", async () => {
    const user = userEvent.setup();
    await shown();
    await user.selectOptions(pupilSelect(), "21");
    expect(generate().disabled).toBe(false);
    await user.click(screen.getByRole("button", { name: "Nouveau" }));
    expect(generate().disabled).toBe(true);
    expect(screen.getByText("Enregistrez ou choisissez un modèle")).toBeTruthy();
  });

  it("shows an empty state without pupils or without a year", async () => {
    host.on("certificates.enrollments", []);
    await shown();
    expect(screen.getByText("Aucun élève inscrit pour cette année")).toBeTruthy();
  });

  it("works without a viewed year: no pupil list is asked for", async () => {
    await shown(screenProps({ actualActiveYear: null }));
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeTruthy();
    expect(screen.getByText("Aucun élève inscrit pour cette année")).toBeTruthy();
    expect(host.callsOf("certificates.enrollments")).toEqual([]);
  });

  it("matches the trimmed search in number, names and class", () => {
    expect(enrollmentMatches(pupils[1], " rakoto aina ")).toBe(true);
    expect(enrollmentMatches(pupils[1], "mat-014 rakoto")).toBe(true);
    expect(enrollmentMatches(pupils[1], "5e")).toBe(false);
  });
});
