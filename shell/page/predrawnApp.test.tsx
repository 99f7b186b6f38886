import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { hydrateRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appElement } from "./appElement";
import { installFakeHost, signedInUser, year, type FakeHost } from "./pageTestSupport";
import { predrawnAppMarkup } from "./predrawnApp";
import { requestStart } from "./startRequest";

const active = year(2, "2025–2026", { is_active: 1 });

let host: FakeHost;
let page: HTMLDivElement;
let root: Root | undefined;
let mismatches: unknown[];

beforeEach(() => {
  host = installFakeHost();
  host.on("app.start", { activeYear: active, backgroundColor: "#fdf6e3" });
  host.on("accounts.directorExists", false);
  mismatches = [];
  // The page as it is built: the sign-in screen drawn into its root.
  page = document.createElement("div");
  page.id = "root";
  page.innerHTML = predrawnAppMarkup();
  document.body.appendChild(page);
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  page.remove();
  host.uninstall();
});

function takeOver(start = requestStart()) {
  act(() => {
    root = hydrateRoot(page, appElement(start, true), { onRecoverableError: (error) => mismatches.push(error) });
  });
}

// Keys typed before the page's script has run reach the fields themselves, not React.
function typeBeforeTakeOver(name: string, text: string) {
  const field = page.querySelector<HTMLInputElement>(`input[name=${name}]`);
  if (!field) throw new Error(`no field ${name}`);
  field.value = text;
}

describe("the sign-in screen drawn into the page", () => {
  it("is the sign-in screen App draws, with its own texts", () => {
    expect(page.querySelector(".login-screen h2")?.textContent).toBe("Connexion");
    expect(page.querySelector("button[type=submit]")?.textContent).toBe("Se connecter");
    expect(page.querySelector("input[name=username]")?.hasAttribute("autofocus")).toBe(true);
    expect(page.querySelector(".app-loading")).toBeNull();
  });

  it("is taken over element for element while the start is still under way, without the loading screen", async () => {
    const release = host.hold("app.start");
    const form = page.querySelector("form");
    const username = page.querySelector("input[name=username]");
    takeOver();
    expect(mismatches).toEqual([]);
    expect(page.querySelector("form")).toBe(form);
    expect(page.querySelector("input[name=username]")).toBe(username);
    expect(screen.queryByText("Préparation de l’espace scolaire…")).not.toBeInTheDocument();
    release();
    await waitFor(() => expect(document.documentElement.style.getPropertyValue("--app-bg")).toBe("#fdf6e3"));
    expect(page.querySelector("form")).toBe(form);
  });

  it("keeps the keys typed before it was taken over, through later keys and the sign-in", async () => {
    host.on("accounts.login", signedInUser("directeur"));
    typeBeforeTakeOver("username", "rabe");
    typeBeforeTakeOver("password", "secret");
    takeOver();
    const ui = userEvent.setup();
    await ui.type(screen.getByPlaceholderText("Votre mot de passe"), "1");
    expect(page.querySelector<HTMLInputElement>("input[name=username]")?.value).toBe("rabe");
    await ui.click(screen.getByRole("button", { name: "Se connecter" }));
    await waitFor(() => expect(host.callsOf("accounts.login")).toEqual([{ username: "rabe", password: "secret1" }]));
    expect(mismatches).toEqual([]);
  });

  it("asks for the account only once the start has opened the database and cleared the session", async () => {
    host.on("accounts.login", signedInUser("directeur"));
    const release = host.hold("app.start");
    typeBeforeTakeOver("username", "rabe");
    typeBeforeTakeOver("password", "secret");
    takeOver();
    const ui = userEvent.setup();
    await ui.click(screen.getByRole("button", { name: "Se connecter" }));
    expect(screen.getByRole("button", { name: "Connexion…" })).toBeDisabled();
    expect(host.callsOf("accounts.login")).toEqual([]);
    release();
    await waitFor(() => expect(host.callsOf("accounts.login")).toEqual([{ username: "rabe", password: "secret" }]));
    expect(host.calls.map((call) => call.name).slice(0, 2)).toEqual(["app.start", "accounts.login"]);
  });

  it("is marked shown at the page's first contentful paint, before it was taken over", () => {
    performance.clearMarks?.("tavelune:sign-in-shown");
    const paints = [{ name: "first-contentful-paint", entryType: "paint", startTime: 12.5, duration: 0 }] as PerformanceEntry[];
    const entries = vi.spyOn(performance, "getEntriesByType").mockImplementation((type) => (type === "paint" ? paints : []));
    try {
      takeOver();
    } finally {
      entries.mockRestore();
    }
    expect(performance.getEntriesByName("tavelune:sign-in-shown").map((mark) => mark.startTime)).toEqual([12.5]);
    expect(performance.getEntriesByName("tavelune:page-live")).toHaveLength(1);
  });

  it("shows the start's notice once taken over, when the answer was back first", async () => {
    const notice = "La restauration a échoué : l’ancienne base a été remise en place.";
    host.on("app.start", { activeYear: active, backgroundColor: "", notice });
    const start = requestStart();
    await start;
    takeOver(start);
    expect(mismatches).toEqual([]);
    expect(screen.getByText(notice)).toBeInTheDocument();
  });

  it("gives way to the fatal screen when the database does not open", async () => {
    host.fail("app.start", "Ouverture de la base impossible : disque plein");
    takeOver();
    expect(await screen.findByText("Ouverture de la base impossible : disque plein")).toBeInTheDocument();
    expect(page.querySelector(".login-screen")).toBeNull();
  });
});
