import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AcademicYear } from "../../../shell/page/screenProps";
import { AcademicYearsScreen } from "./AcademicYearsScreen";
import { academicYear, installFakeHost, screenProps, sessionUser, type FakeHost } from "./screenTestSupport";

const active = academicYear(1, "2025–2026", { is_active: 1 });
const next = academicYear(2, "2026–2027", { start_date: "2026-09-01", end_date: "2027-07-15" });
const archived = academicYear(3, "2024–2025", {
  start_date: "2024-09-01",
  end_date: "2025-07-15",
  status: "closed",
  closed_at: "2025-07-20 10:00:00",
});

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("years.list", [next, active, archived]);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  render(<AcademicYearsScreen {...props} />);
  await screen.findAllByRole("heading", { level: 3 });
  return props;
}

function card(label: string) {
  const heading = screen.getByRole("heading", { level: 3, name: label });
  return heading.closest(".card") as HTMLElement;
}

function buttonsOf(label: string) {
  return within(card(label))
    .queryAllByRole("button")
    .map((button) => button.textContent);
}

function badgesOf(label: string) {
  return [...card(label).querySelectorAll(".badge")].map((badge) => badge.textContent);
}

describe("AcademicYearsScreen", () => {
  it("draws one card per year with the active year viewed", async () => {
    await show(screenProps({ actualActiveYear: active }));
    expect(host.callsOf("years.list")).toEqual([{}]);
    expect(screen.getByText(/Une seule année ouverte sert d’année active\. Le bouton « Consulter »/)).toHaveClass("notice", "info");
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual(["2026–2027", "2025–2026", "2024–2025"]);

    expect(card("2025–2026")).toHaveClass("selected-card");
    expect(badgesOf("2025–2026")).toEqual(["Année active", "Ouverte"]);
    expect(within(card("2025–2026")).getByText("01/09/2025 — 15/07/2026")).toBeInTheDocument();
    expect(buttonsOf("2025–2026")).toEqual(["Clôturer", "Supprimer"]);

    expect(card("2026–2027")).not.toHaveClass("selected-card");
    expect(badgesOf("2026–2027")).toEqual(["Ouverte"]);
    expect(buttonsOf("2026–2027")).toEqual(["Activer", "Clôturer", "Supprimer"]);

    expect(badgesOf("2024–2025")).toEqual(["Clôturée"]);
    expect(buttonsOf("2024–2025")).toEqual(["Consulter", "Supprimer"]);
  });

  it("marks a viewed year that is not the active one and offers the way back to the active year", async () => {
    await show(screenProps({ actualActiveYear: active, viewedYear: next }));
    expect(card("2026–2027")).toHaveClass("selected-card");
    expect(badgesOf("2026–2027")).toEqual(["En consultation", "Ouverte"]);
    expect(buttonsOf("2026–2027")).toEqual(["Activer", "Clôturer", "Supprimer"]);
    expect(buttonsOf("2025–2026")).toEqual(["Afficher l’année active", "Clôturer", "Supprimer"]);
  });

  it("shows a viewed closed year read-only, and views years without writing anything", async () => {
    const props = await show(screenProps({ actualActiveYear: active, viewedYear: archived }));
    expect(badgesOf("2024–2025")).toEqual(["En consultation", "Clôturée"]);
    expect(buttonsOf("2024–2025")).toEqual(["Supprimer"]);

    await userEvent.click(within(card("2025–2026")).getByRole("button", { name: "Afficher l’année active" }));
    expect(props.onViewYear).toHaveBeenCalledWith(active);
    expect(props.refresh).not.toHaveBeenCalled();
    expect(host.calls.map((call) => call.name)).toEqual(["years.list"]);
  });

  it("offers a secretary neither closing nor deletion", async () => {
    await show(screenProps({ user: sessionUser("secretaire"), actualActiveYear: active }));
    expect(buttonsOf("2025–2026")).toEqual([]);
    expect(buttonsOf("2026–2027")).toEqual(["Activer"]);
    expect(buttonsOf("2024–2025")).toEqual(["Consulter"]);
    expect(screen.getByRole("button", { name: "Nouvelle année" })).toBeEnabled();
  });

  it("says so when there is no year yet", async () => {
    host.on("years.list", []);
    render(<AcademicYearsScreen {...screenProps()} />);
    expect(await screen.findByText("Aucune année scolaire")).toBeInTheDocument();
  });

  it("creates a year and views it, keeping the form after a refusal", async () => {
    const props = await show(screenProps({ actualActiveYear: active }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle année" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Nouvelle année scolaire" })).toBeInTheDocument();
    const label = within(dialog).getByPlaceholderText("2026–2027");
    expect(label).toHaveFocus();
    await userEvent.type(label, " 2027–2028 ");
    const [start, end] = dialog.querySelectorAll<HTMLInputElement>("input[type=date]");
    await userEvent.type(start, "2027-09-01");
    await userEvent.type(end, "2027-09-01");

    host.fail("years.create", "La date de fin doit être après la date de début.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("La date de fin doit être après la date de début.", "error"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(label).toHaveValue(" 2027–2028 ");

    const created: AcademicYear = academicYear(4, "2027–2028", { start_date: "2027-09-01", end_date: "2028-07-15" });
    host.on("years.create", created);
    await userEvent.clear(end);
    await userEvent.type(end, "2028-07-15");
    await userEvent.click(within(dialog).getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Année scolaire créée.", { viewYearId: 4 }));
    expect(host.callsOf("years.create").at(-1)).toEqual({ label: " 2027–2028 ", start_date: "2027-09-01", end_date: "2028-07-15" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await waitFor(() => expect(host.callsOf("years.list")).toHaveLength(2)); // the list once more

    // Opened again, the form is blank.
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle année" }));
    expect(screen.getByPlaceholderText("2026–2027")).toHaveValue("");
  });

  it("keeps what was typed when the form is closed without creating", async () => {
    await show(screenProps({ actualActiveYear: active }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle année" }));
    await userEvent.type(screen.getByPlaceholderText("2026–2027"), "2030–2031");
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle année" }));
    expect(screen.getByPlaceholderText("2026–2027")).toHaveValue("2030–2031");
  });

  it("activates a year and views it; one the database finds active already is only viewed", async () => {
    const props = await show(screenProps({ actualActiveYear: active }));
    host.on("years.activate", ({ id }) => ({ year: { ...next, id, is_active: 1 }, activated: true }));
    await userEvent.click(within(card("2026–2027")).getByRole("button", { name: "Activer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Année scolaire activée.", { viewYearId: 2 }));
    expect(host.callsOf("years.activate")).toEqual([{ id: 2 }]);

    host.on("years.activate", { year: next, activated: false });
    await userEvent.click(within(card("2026–2027")).getByRole("button", { name: "Activer" }));
    await waitFor(() => expect(props.onViewYear).toHaveBeenCalledWith(next));
    expect(props.refresh).toHaveBeenCalledTimes(1);

    host.fail("years.activate", "Une année clôturée ne peut jamais être réactivée.");
    await userEvent.click(within(card("2026–2027")).getByRole("button", { name: "Activer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Une année clôturée ne peut jamais être réactivée.", "error"));
  });

  it("activates once for two fast clicks", async () => {
    const props = await show(screenProps({ actualActiveYear: active }));
    host.on("years.activate", ({ id }) => ({ year: { ...next, id, is_active: 1 }, activated: true }));
    const release = host.hold("years.activate");
    const activate = within(card("2026–2027")).getByRole("button", { name: "Activer" });
    fireEvent.click(activate);
    fireEvent.click(activate);
    release();
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Année scolaire activée.", { viewYearId: 2 }));
    expect(host.callsOf("years.activate")).toEqual([{ id: 2 }]);
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it("closes a year after confirmation and keeps viewing it; a refusal leaves the dialog open", async () => {
    const props = await show(screenProps({ actualActiveYear: active }));
    await userEvent.click(within(card("2025–2026")).getByRole("button", { name: "Clôturer" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Clôturer 2025–2026 ?" })).toBeInTheDocument();
    expect(dialog.querySelector(".confirm-box")).not.toHaveClass("danger");

    host.fail("years.close", "Action réservée au directeur.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Clôturer l’année" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Action réservée au directeur.", "error"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    host.on("years.close", { ...active, status: "closed", is_active: 0 });
    await userEvent.click(within(dialog).getByRole("button", { name: "Clôturer l’année" }));
    await waitFor(() =>
      expect(props.refresh).toHaveBeenCalledWith("L’année 2025–2026 est maintenant clôturée et reste consultable.", {
        viewYearId: 1,
      }),
    );
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("deletes a year after a danger confirmation without choosing the viewed year", async () => {
    const props = await show(screenProps({ actualActiveYear: active, viewedYear: archived }));
    await userEvent.click(within(card("2024–2025")).getByRole("button", { name: "Supprimer" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Supprimer 2024–2025 ?" })).toBeInTheDocument();
    expect(dialog.querySelector(".confirm-box")).toHaveClass("danger");
    host.on("years.delete", archived);
    await userEvent.click(within(dialog).getByRole("button", { name: "Tout supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("L’année 2024–2025 et toutes ses données ont été supprimées."));
    expect(props.refresh.mock.calls[0]).toHaveLength(1);
    expect(host.callsOf("years.delete")).toEqual([{ id: 3 }]);
  });
});
