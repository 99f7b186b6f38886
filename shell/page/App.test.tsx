import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { installFakeHost, signedInUser, year, type FakeHost } from "./pageTestSupport";
import { requestStart } from "./startRequest";
import type { ScreenProps, SessionUser } from "./screenProps";

// Every screen is a probe that shows its name and hands its props to the test.
const probe = vi.hoisted(() => ({ props: null as ScreenProps | null }));
vi.mock("./moduleScreens", async () => {
  const { createElement } = await import("react");
  const screenFor = (name: string) =>
    function Probe(props: ScreenProps) {
      probe.props = props;
      return createElement("div", { "data-testid": "screen" }, name);
    };
  const names = (ids: string[]) => Object.fromEntries(ids.map((id) => [id, screenFor(id)]));
  return {
    moduleScreens: names(["dashboard", "school", "years", "events", "activities", "timetable", "students", "attendance",
      "certificates", "photos", "rates"]),
    hubTabScreens: names(["classes", "teachers", "subjects", "grades", "reports", "payments", "payroll", "expenses",
      "accounting"]),
  };
});

const active = year(2, "2025–2026", { is_active: 1 });
const closed = year(1, "2024–2025", { status: "closed" });

let host: FakeHost;
beforeEach(() => {
  probe.props = null;
  host = installFakeHost();
  host.on("app.start", { activeYear: active, backgroundColor: "#fdf6e3" });
  host.on("accounts.logout", null);
  host.on("accounts.directorExists", true);
});
afterEach(() => {
  vi.useRealTimers();
  host.uninstall();
});

async function signIn(user: SessionUser = signedInUser("directeur")) {
  host.on("accounts.login", user);
  const ui = userEvent.setup();
  render(<App />);
  await ui.click(await screen.findByRole("button", { name: "Se connecter" }));
  await screen.findByTestId("screen");
  return ui;
}

const props = () => {
  if (!probe.props) throw new Error("no screen shown");
  return probe.props;
};
async function fillIdentity(ui: ReturnType<typeof userEvent.setup>, dialog: HTMLElement) {
  await ui.type(within(dialog).getByLabelText(/^Nom \*/), "Rabe");
  await ui.type(within(dialog).getByLabelText(/^Prénom/), "Lova");
  await ui.type(within(dialog).getByLabelText(/^Date de naissance/), "1990-04-12");
  await ui.type(within(dialog).getByLabelText(/^Lieu de naissance/), "Antsirabe");
}
const sidebarEntries = () => within(document.querySelector(".sidebar > nav") as HTMLElement).getAllByRole("button");

describe("start-up", () => {
  it("shows the loading screen, then the sign-in screen with the school's background", async () => {
    const release = host.hold("app.start");
    render(<App />);
    expect(screen.getByText("Préparation de l’espace scolaire…")).toBeInTheDocument();
    release();
    expect(await screen.findByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#fdf6e3");
  });

  it("ends on the fatal screen when the database does not open", async () => {
    host.fail("app.start", "Ouverture de la base impossible : disque plein");
    render(<App />);
    expect(await screen.findByText("Ouverture de la base impossible : disque plein")).toBeInTheDocument();
    expect(screen.getByText("La base SQLite native n’a pas pu démarrer.")).toBeInTheDocument();
    expect(document.querySelector(".fatal-screen b")?.textContent).toBe("./scripts/run");
  });

  it("shows the start's notice on the sign-in screen until it is closed", async () => {
    const notice = "La restauration a été annulée : la sauvegarde choisie ne s’ouvre pas (Disque plein.).";
    host.on("app.start", { activeYear: active, backgroundColor: "", notice });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect(screen.getByText(notice)).toBeInTheDocument();
  });

  it.each([
    [true, true],
    [false, false],
    [undefined, false],
  ])("marks the page's root as painted on the processor when the start answers %s", async (paints, marked) => {
    document.documentElement.classList.toggle("paints-on-processor", !marked);
    host.on("app.start", { activeYear: active, backgroundColor: "", paintsOnProcessor: paints });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect(document.documentElement.classList.contains("paints-on-processor")).toBe(marked);
  });

  it("takes the start request already sent by the page's entry and sends none of its own", async () => {
    render(<App start={Promise.resolve({ activeYear: active, backgroundColor: "#fdf6e3" })} />);
    expect(await screen.findByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#fdf6e3");
    const failed = Promise.reject(new Error("Ouverture de la base impossible : disque plein"));
    failed.catch(() => {});
    cleanup();
    render(<App start={failed} />);
    expect(await screen.findByText("Ouverture de la base impossible : disque plein")).toBeInTheDocument();
    expect(host.callsOf("app.start")).toHaveLength(0);
  });

  it("draws the sign-in screen at its first render when the start's answer is already back", async () => {
    const notice = "La restauration a échoué : l’ancienne base a été remise en place.";
    host.on("app.start", { activeYear: active, backgroundColor: "#fdf6e3", paintsOnProcessor: true, notice });
    const start = requestStart();
    await start;
    render(<App start={start} />);
    expect(screen.queryByText("Préparation de l’espace scolaire…")).not.toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect(screen.getByText(notice)).toBeInTheDocument();
    expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#fdf6e3");
    expect(document.documentElement.classList.contains("paints-on-processor")).toBe(true);
    expect(host.callsOf("app.start")).toHaveLength(1);
  });

  // The answer's screen is drawn in the task that received it, before the browser can paint the
  // loading screen; React's own scheduling would draw it in a later task.
  it.each([
    ["the sign-in screen", true, () => screen.queryByRole("heading", { name: "Connexion" })],
    ["the fatal screen", false, () => screen.queryByText("La base SQLite native n’a pas pu démarrer.")],
  ])("replaces the loading screen by %s in the task of the answer", async (_, succeeds, shown) => {
    let settle: (ok: boolean) => void = () => {};
    const start = new Promise<{ activeYear: null; backgroundColor: string }>((ok, fail) => {
      settle = (yes) => (yes ? ok({ activeYear: null, backgroundColor: "" }) : fail(new Error("disque plein")));
    });
    start.catch(() => {});
    render(<App start={start} />);
    const actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      expect(screen.getByText("Préparation de l’espace scolaire…")).toBeInTheDocument();
      settle(succeeds);
      await start.catch(() => {});
      await Promise.resolve();
      expect(shown()).toBeInTheDocument();
      expect(screen.queryByText("Préparation de l’espace scolaire…")).not.toBeInTheDocument();
    } finally {
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });

  it("takes the default background when the school has none", async () => {
    host.on("app.start", { activeYear: null, backgroundColor: "" });
    render(<App />);
    await screen.findByRole("heading", { name: "Connexion" });
    expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#eef7f5");
  });
});

describe("role gating", () => {
  const financeTabs = async (ui: ReturnType<typeof userEvent.setup>) => {
    await ui.click(screen.getByRole("button", { name: "Paiements" }));
    return within(document.querySelector(".hub-tabs") as HTMLElement)
      .getAllByRole("tab")
      .map((tab) => tab.textContent);
  };

  it("gives a director fourteen modules in catalogue order and four finance tabs", async () => {
    const ui = await signIn(signedInUser("directeur"));
    expect(sidebarEntries().map((b) => b.textContent)).toEqual([
      "Tableau de bord", "Paramètres de l’école", "Années scolaires", "Événements de l’école", "Classes & Prof & Matière",
      "Activités para-scolaires", "Emploi du temps", "Élèves & inscriptions", "Présences et absences",
      "Saisies des Notes & Création Bulletin", "Délivrance certificat", "Paiements", "Galerie des photos",
      "Taux sociaux & fiscaux",
    ]);
    expect(await financeTabs(ui)).toEqual([
      "Paiements frais de scolarité", "Paiement des personnels", "Dépenses diverses", "Comptabilité générale",
    ]);
  });

  it("gives a secretary thirteen modules and the fee payments tab only", async () => {
    const ui = await signIn(signedInUser("secretaire"));
    expect(sidebarEntries()).toHaveLength(13);
    expect(screen.queryByRole("button", { name: "Taux sociaux & fiscaux" })).not.toBeInTheDocument();
    expect(await financeTabs(ui)).toEqual(["Paiements frais de scolarité"]);
  });

  it("starts a hub on its first tab each time its module is shown", async () => {
    const ui = await signIn();
    await ui.click(screen.getByRole("button", { name: "Classes & Prof & Matière" }));
    expect(screen.getByTestId("screen")).toHaveTextContent("classes");
    await ui.click(screen.getByRole("tab", { name: "MATIÈRES" }));
    expect(screen.getByTestId("screen")).toHaveTextContent("subjects");
    expect(screen.getByRole("tab", { name: "MATIÈRES" })).toHaveClass("active");
    await ui.click(screen.getByRole("button", { name: "Années scolaires" }));
    await ui.click(screen.getByRole("button", { name: "Classes & Prof & Matière" }));
    expect(screen.getByTestId("screen")).toHaveTextContent("classes");
  });
});

describe("refresh", () => {
  it("views the year the screen was viewing, or the one its own viewYearId key names", async () => {
    await signIn();
    const answers = { [closed.id]: closed, [active.id]: active } as Record<string, unknown>;
    host.on("app.refresh", (args) => ({
      activeYear: active,
      viewedYear: answers[String(args.viewYearId)] ?? active,
      backgroundColor: "#ffffff",
    }));

    await act(() => props().refresh());
    expect(host.callsOf("app.refresh").at(-1)).toEqual({ viewYearId: active.id });
    expect(props().refreshKey).toBe(1);
    expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#ffffff");

    act(() => props().onViewYear(closed));
    await act(() => props().refresh());
    expect(host.callsOf("app.refresh").at(-1)).toEqual({ viewYearId: closed.id });
    expect(props().viewedYear).toEqual(closed);
    expect(props().activeYear).toEqual(closed);
    expect(props().actualActiveYear).toEqual(active);

    // An own key wins even when it is empty: the active year is viewed again.
    await act(() => props().refresh(undefined, { viewYearId: "" }));
    expect(host.callsOf("app.refresh").at(-1)).toEqual({ viewYearId: "" });
    expect(props().viewedYear).toEqual(active);

    act(() => props().onViewYear(closed));
    await act(() => props().refresh(undefined, { viewYearId: undefined }));
    expect(host.callsOf("app.refresh").at(-1)).toEqual({ viewYearId: null });
    expect(props().refreshKey).toBe(4);
  });

  it("shows its message as a success toast, and a failure reaches the caller with nothing changed", async () => {
    await signIn();
    host.on("app.refresh", { activeYear: active, viewedYear: active, backgroundColor: "" });
    await act(() => props().refresh("Année enregistrée."));
    expect(screen.getByText("Année enregistrée.").closest(".toast")).toHaveClass("success");

    host.fail("app.refresh", "database is locked");
    act(() => props().onViewYear(closed));
    await expect(act(() => props().refresh("jamais"))).rejects.toThrow("database is locked");
    expect(props().refreshKey).toBe(1);
    expect(props().viewedYear).toEqual(closed);
    expect(screen.queryByText("jamais")).not.toBeInTheDocument();
  });
});

describe("toasts", () => {
  it("shows only the newest, for four seconds after the last notification", async () => {
    await signIn();
    vi.useFakeTimers();
    act(() => props().notify("Premier"));
    act(() => vi.advanceTimersByTime(3000));
    act(() => props().notify("Second", "error"));
    expect(screen.queryByText("Premier")).not.toBeInTheDocument();
    expect(screen.getByText("Second").closest(".toast")).toHaveClass("error");
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByText("Second")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Second")).not.toBeInTheDocument();

    act(() => props().notify("Troisième"));
    act(() => screen.getByRole("button", { name: "Fermer" }).click());
    expect(screen.queryByText("Troisième")).not.toBeInTheDocument();
  });
});

describe("frame", () => {
  it("shows the active year, the viewed year when another, and returns to the active one", async () => {
    const ui = await signIn();
    expect(document.querySelector(".year-indicator")).toHaveTextContent("Année active2025–2026Ouverte");
    expect(document.querySelector(".viewed-year-indicator")).toBeNull();
    act(() => props().onViewYear(closed));
    expect(document.querySelector(".viewed-year-indicator")).toHaveTextContent("Consultation2024–2025Clôturée");
    await ui.click(screen.getByRole("button", { name: "Revenir à l’année active" }));
    expect(document.querySelector(".viewed-year-indicator")).toBeNull();
    expect(props().viewedYear).toEqual(active);
    expect(document.querySelector(".user-pill")).toHaveTextContent("RRakoto JeanDirecteur");
  });

  it("reads “Aucune année active” without an active year, and a closed year kept in view returns to none", async () => {
    host.on("app.start", { activeYear: null, backgroundColor: "" });
    const ui = await signIn();
    expect(document.querySelector(".year-indicator")).toHaveTextContent("Aucune année active");
    expect(props().activeYear).toBeNull();
    act(() => props().onViewYear(closed));
    expect(document.querySelector(".viewed-year-indicator")).not.toBeNull();
    await ui.click(screen.getByRole("button", { name: "Revenir à l’année active" }));
    expect(props().viewedYear).toBeNull();
  });

  it("collapses the side bar with its toggle", async () => {
    const ui = await signIn();
    expect(document.querySelector(".app-shell")).not.toHaveClass("sidebar-collapsed");
    await ui.click(screen.getByRole("button", { name: "Replier le menu" }));
    expect(document.querySelector(".app-shell")).toHaveClass("sidebar-collapsed");
    await ui.click(screen.getByRole("button", { name: "Déplier le menu" }));
    expect(document.querySelector(".app-shell")).not.toHaveClass("sidebar-collapsed");
  });

  it.each([".sidebar-logout", ".topbar-logout"])("signs out from %s to a fresh sign-in screen", async (selector) => {
    const ui = await signIn();
    await ui.click(screen.getByRole("button", { name: "Années scolaires" }));
    act(() => props().onViewYear(closed));
    act(() => props().notify("Message de la session précédente"));
    await ui.click(document.querySelector(selector) as HTMLElement);
    expect(await screen.findByRole("heading", { name: "Connexion" })).toBeInTheDocument();
    expect((document.querySelector("input[name=username]") as HTMLInputElement).value).toBe("");
    expect(host.callsOf("accounts.logout")).toHaveLength(1);

    await ui.click(screen.getByRole("button", { name: "Se connecter" }));
    expect(await screen.findByTestId("screen")).toHaveTextContent("dashboard");
    expect(props().viewedYear).toEqual(active);
    expect(screen.queryByText("Message de la session précédente")).not.toBeInTheDocument();
  });
});

describe("profile form", () => {
  it("is forced for a new account: it cannot be closed and its save ends it with a toast", async () => {
    const fresh = signedInUser("directeur", { profile_completed: 0, has_secret_answer: true });
    host.on("accounts.login", fresh);
    const ui = userEvent.setup();
    render(<App />);
    await ui.click(await screen.findByRole("button", { name: "Se connecter" }));
    const dialog = await screen.findByRole("dialog");
    // The host answers no module's command before the profile is saved: no screen is drawn behind it.
    expect(screen.queryByTestId("screen")).not.toBeInTheDocument();
    expect(within(dialog).getByText("Complétez obligatoirement votre profil")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "Annuler" })).not.toBeInTheDocument();
    await ui.click(within(dialog).getByRole("button", { name: "Fermer" }));
    await ui.pointer({ keys: "[MouseLeft]", target: document.querySelector(".modal-backdrop") as HTMLElement });
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    host.on("accounts.updateProfile", { ...fresh, profile_completed: 1, full_name: "Rabe Lova" });
    await fillIdentity(ui, dialog);
    await ui.click(within(dialog).getByRole("button", { name: "Enregistrer le profil" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.getByText("Profil et compte mis à jour.")).toBeInTheDocument();
    expect(document.querySelector(".user-pill")).toHaveTextContent("Rabe Lova");
    expect(await screen.findByTestId("screen")).toBeInTheDocument();
    expect(host.callsOf("accounts.updateProfile")[0]).toEqual({
      form: expect.objectContaining({ last_name: "Rabe", birth_date: "1990-04-12", secret_question: fresh.secret_question, new_password: "" }),
    });
  });

  it("opens from the side bar when asked, and closes or cancels freely", async () => {
    const ui = await signIn(signedInUser("secretaire", { has_secret_answer: false, secret_question: "" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await ui.click(screen.getByRole("button", { name: /Secrétaire · Mon profil/ }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Mon profil et mon compte")).toBeInTheDocument();
    expect(within(dialog).getByText("Obligatoire pour ce compte ancien.")).toBeInTheDocument();
    expect((within(dialog).getByLabelText(/^Question secrète/) as HTMLSelectElement).value).toBe(
      "Iza no anaran'ny sekoly nianaranao taloha ?",
    );
    await fillIdentity(ui, dialog);
    host.fail("accounts.updateProfile", "Saisissez une réponse secrète pour protéger la récupération du compte.");
    await ui.click(within(dialog).getByRole("button", { name: "Enregistrer le profil" }));
    expect(await within(dialog).findByText(/Saisissez une réponse secrète/)).toHaveClass("form-error");
    await ui.click(within(dialog).getByRole("button", { name: "Annuler" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await ui.click(screen.getByRole("button", { name: /Mon profil/ }));
    await ui.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Fermer" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});
