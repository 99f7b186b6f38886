import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LoginScreen } from "./LoginScreen";
import { installFakeHost, signedInUser, type FakeHost } from "./pageTestSupport";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("accounts.directorExists", false);
});
afterEach(() => host.uninstall());

// A field's control by the field's caption, the required star aside.
function field(caption: string): HTMLInputElement {
  const label = [...document.querySelectorAll("label.field")].find(
    (l) => l.querySelector("span")?.textContent?.replace(/\s*\*$/, "").trim() === caption,
  );
  const control = label?.querySelector("input, select");
  if (!control) throw new Error("no field " + caption);
  return control as HTMLInputElement;
}
const submit = (name: string) => screen.getByRole("button", { name });
const link = (name: string) => screen.getByRole("button", { name });

function show() {
  const onLogin = vi.fn();
  render(<LoginScreen onLogin={onLogin} />);
  return { onLogin, user: userEvent.setup() };
}

describe("sign-in mode", () => {
  it("shows its texts and sends even an empty form to C++", async () => {
    const { user, onLogin } = show();
    expect(screen.getByText("BIENVENUE")).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 2, name: "Connexion" })).toBeInTheDocument();
    expect(screen.getByText("Connectez-vous avec le compte hors ligne créé sur cet ordinateur.")).toBeInTheDocument();
    expect(field("Nom d’utilisateur")).toHaveFocus();
    expect(field("Nom d’utilisateur")).not.toBeRequired();
    expect(field("Mot de passe")).toHaveAttribute("placeholder", "Votre mot de passe");

    host.on("accounts.login", null);
    await user.click(submit("Se connecter"));
    expect(await screen.findByText("Nom d’utilisateur ou mot de passe incorrect.")).toHaveClass("form-error");
    expect(host.callsOf("accounts.login")).toEqual([{ username: "", password: "" }]);
    expect(onLogin).not.toHaveBeenCalled();
  });

  it("is busy while C++ answers, then hands the user over", async () => {
    const { user, onLogin } = show();
    const account = signedInUser("directeur");
    host.on("accounts.login", account);
    const release = host.hold("accounts.login");
    await user.type(field("Nom d’utilisateur"), " Rakoto ");
    await user.type(field("Mot de passe"), " secret ");
    await user.click(submit("Se connecter"));
    expect(submit("Connexion…")).toBeDisabled();
    release();
    await waitFor(() => expect(onLogin).toHaveBeenCalledWith(account));
    expect(host.callsOf("accounts.login")).toEqual([{ username: " Rakoto ", password: " secret " }]);
  });

  it("shows a host refusal as it stands", async () => {
    const { user } = show();
    host.fail("accounts.login", "error returned from database: (code: 11) database disk image is malformed");
    await user.click(submit("Se connecter"));
    expect(await screen.findByText(/database disk image is malformed/)).toBeInTheDocument();
    expect(submit("Se connecter")).toBeEnabled();
  });
});

describe("switching mode", () => {
  it("clears the messages and keeps what was typed", async () => {
    const { user } = show();
    host.on("accounts.login", null);
    await user.type(field("Nom d’utilisateur"), "rasoa");
    await user.click(submit("Se connecter"));
    await screen.findByText("Nom d’utilisateur ou mot de passe incorrect.");

    await user.click(link("Créer un compte hors ligne"));
    expect(screen.getByRole("heading", { level: 2, name: "Créer un compte" })).toBeInTheDocument();
    expect(screen.queryByText("Nom d’utilisateur ou mot de passe incorrect.")).not.toBeInTheDocument();
    await user.type(field("Nom d’utilisateur"), "nouveau");

    await user.click(link("J’ai déjà un compte"));
    expect(field("Nom d’utilisateur").value).toBe("rasoa");
    await user.click(link("Créer un compte hors ligne"));
    expect(field("Nom d’utilisateur").value).toBe("nouveau");
    await user.click(link("J’ai déjà un compte"));
    await user.click(link("Mot de passe oublié ?"));
    expect(screen.getByText("RÉCUPÉRATION HORS LIGNE")).toBeInTheDocument();
  });
});

describe("account creation", () => {
  async function openRegister() {
    const shown = show();
    await shown.user.click(link("Créer un compte hors ligne"));
    return shown;
  }

  async function fill(user: ReturnType<typeof userEvent.setup>, confirmation = "motdepasse") {
    await user.type(field("Nom d’utilisateur"), "  Fanja ");
    await user.type(field("Mot de passe"), "motdepasse");
    await user.type(field("Confirmation"), confirmation);
    await user.type(field("Réponse secrète"), "Toliara");
  }

  it("offers the two account types, director first, and the five questions", async () => {
    await openRegister();
    expect(screen.getByText("PREMIÈRE UTILISATION")).toBeInTheDocument();
    const role = field("Type de compte") as unknown as HTMLSelectElement;
    expect([...role.options].map((o) => o.text)).toEqual(["Directeur — accès complet", "Secrétaire — accès administratif"]);
    expect(role.value).toBe("directeur");
    const question = field("Question secrète") as unknown as HTMLSelectElement;
    expect(question.options).toHaveLength(5);
    expect(question.value).toBe("Iza no anaran'ny sekoly nianaranao taloha ?");
    expect(screen.getByText("8 caractères minimum")).toBeInTheDocument();
    expect(() => field("Identifiant d’un directeur")).toThrow();
  });

  it("refuses two different passwords without asking C++", async () => {
    const { user } = await openRegister();
    await fill(user, "autrechose");
    await user.click(submit("Créer le compte"));
    expect(await screen.findByText("Les deux mots de passe ne correspondent pas.")).toBeInTheDocument();
    expect(host.callsOf("accounts.register")).toEqual([]);
  });

  it("returns to sign-in with the trimmed name and the information text", async () => {
    const { user } = await openRegister();
    host.on("accounts.register", null);
    await fill(user);
    await user.selectOptions(field("Type de compte"), "secretaire");
    await user.click(submit("Créer le compte"));
    expect(
      await screen.findByText("Compte créé. Connectez-vous maintenant pour compléter obligatoirement votre profil."),
    ).toHaveClass("notice", "info", "auth-message");
    expect(host.callsOf("accounts.register")).toEqual([
      {
        username: "  Fanja ",
        password: "motdepasse",
        role: "secretaire",
        secretQuestion: "Iza no anaran'ny sekoly nianaranao taloha ?",
        secretAnswer: "Toliara",
      },
    ]);
    expect(field("Nom d’utilisateur").value).toBe("Fanja");
    expect(field("Mot de passe").value).toBe("");
    await user.click(link("Créer un compte hors ligne"));
    expect(field("Nom d’utilisateur").value).toBe("");
  });

  it("asks for an existing director only once one exists, and only for a director account", async () => {
    host.on("accounts.directorExists", true);
    const { user } = await openRegister();
    await waitFor(() => expect(field("Identifiant d’un directeur")).toBeRequired());
    expect(field("Mot de passe de ce directeur")).toHaveAttribute("type", "password");
    await fill(user);
    await user.type(field("Identifiant d’un directeur"), "chef");
    await user.type(field("Mot de passe de ce directeur"), "mdp-du-chef");
    host.fail("accounts.register", "La création d’un compte directeur doit être autorisée par un directeur existant.");
    await user.click(submit("Créer le compte"));
    expect(
      await screen.findByText("La création d’un compte directeur doit être autorisée par un directeur existant."),
    ).toBeInTheDocument();
    expect(host.callsOf("accounts.register")[0]).toMatchObject({ directorUsername: "chef", directorPassword: "mdp-du-chef" });

    await user.selectOptions(field("Type de compte"), "secretaire");
    expect(() => field("Identifiant d’un directeur")).toThrow();
    host.on("accounts.register", null);
    await user.click(submit("Créer le compte"));
    await screen.findByText(/Compte créé/);
    expect(host.callsOf("accounts.register")[1]).not.toHaveProperty("directorUsername");
  });
});

describe("recovery", () => {
  it("shows the question, resets the password and returns to sign-in", async () => {
    const { user } = show();
    await user.click(link("Mot de passe oublié ?"));
    expect(screen.getByRole("heading", { level: 2, name: "Mot de passe oublié" })).toBeInTheDocument();
    host.on("accounts.findRecovery", { id: 4, username: "Nirina", secret_question: "Taiza ianao no teraka ?" });
    await user.type(field("Nom d’utilisateur"), "nirina ");
    await user.click(submit("Afficher ma question"));

    expect(await screen.findByText("Taiza ianao no teraka ?")).toBeInTheDocument();
    expect(field("Nom d’utilisateur")).toBeDisabled();
    expect(field("Nom d’utilisateur").value).toBe("Nirina");

    await user.type(field("Réponse secrète"), "toliara");
    await user.type(field("Nouveau mot de passe"), "nouveau-mdp");
    await user.type(field("Confirmation"), "autre-mdp");
    await user.click(submit("Réinitialiser le mot de passe"));
    expect(await screen.findByText("Les deux mots de passe ne correspondent pas.")).toBeInTheDocument();

    await user.clear(field("Confirmation"));
    await user.type(field("Confirmation"), "nouveau-mdp");
    host.fail("accounts.resetPassword", "La réponse secrète est incorrecte.");
    await user.click(submit("Réinitialiser le mot de passe"));
    expect(await screen.findByText("La réponse secrète est incorrecte.")).toBeInTheDocument();

    host.on("accounts.resetPassword", null);
    await user.click(submit("Réinitialiser le mot de passe"));
    expect(await screen.findByText("Mot de passe réinitialisé. Vous pouvez vous connecter.")).toBeInTheDocument();
    expect(host.callsOf("accounts.resetPassword").at(-1)).toEqual({
      username: "Nirina",
      answer: "toliara",
      newPassword: "nouveau-mdp",
    });
    expect(field("Nom d’utilisateur").value).toBe("Nirina");
  });

  it("changes account back to step one, keeping the name; refusals show in the error box", async () => {
    const { user } = show();
    await user.click(link("Mot de passe oublié ?"));
    host.fail("accounts.findRecovery", "Aucun compte actif ne correspond à ce nom d’utilisateur.");
    await user.type(field("Nom d’utilisateur"), "inconnu");
    await user.click(submit("Afficher ma question"));
    expect(await screen.findByText("Aucun compte actif ne correspond à ce nom d’utilisateur.")).toHaveClass("form-error");

    host.on("accounts.findRecovery", { id: 4, username: "Nirina", secret_question: "Taiza ianao no teraka ?" });
    await user.click(submit("Afficher ma question"));
    await screen.findByText("Taiza ianao no teraka ?");
    await user.type(field("Réponse secrète"), "x");
    await user.click(link("Changer de compte"));
    expect(screen.queryByText("Taiza ianao no teraka ?")).not.toBeInTheDocument();
    expect(field("Nom d’utilisateur")).toBeEnabled();
    expect(field("Nom d’utilisateur").value).toBe("Nirina");
    expect(submit("Afficher ma question")).toBeInTheDocument();
  });
});
