import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { ActivitiesScreen } from "./ActivitiesScreen";
import type { ActivityRow, YearEnrollment } from "./activityRows";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

function activity(id: number, name: string, changes: Partial<ActivityRow> = {}): ActivityRow {
  return {
    id,
    academic_year_id: 1,
    name,
    category: "",
    start_date: "",
    end_date: "",
    fee: 0,
    description: "",
    participants: 0,
    ...changes,
  };
}

// In the list's order: newest start first.
const activities: ActivityRow[] = [
  activity(1, "Échecs", {
    category: "Club",
    start_date: "2026-01-15",
    end_date: "2026-06-30",
    fee: 15000,
    description: "Le mercredi après-midi.",
    participants: 2,
  }),
  activity(2, "Sortie au zoo", { start_date: "2025-11-05", fee: 2500 }),
  activity(3, "Atelier libre"),
];

function pupil(id: number, number: string, last: string, first: string, className: string): YearEnrollment {
  return { enrollment_id: id, class_id: className === "5e A" ? 20 : 21, registration_number: number, last_name: last, first_name: first, class_name: className };
}

// By class, last name, first name.
const enrollments: YearEnrollment[] = [
  pupil(11, "M-3", "Rabe", "Zo", "5e A"),
  pupil(12, "M-1", "Andry", "Tiana", "6e A"),
  pupil(13, "M-2", "Rakoto", "Hery", "6e A"),
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("activities.list", activities);
  host.on("activities.enrollments", enrollments);
  host.on("activities.participants", [13, 11]);
  host.on("activities.saveParticipants", ({ enrollmentIds }) => ({ total: (enrollmentIds as number[]).length }));
  host.on("activities.create", { id: 9 });
});
afterEach(() => host.uninstall());

// Holds the answers of one command until the test lets them go.
function holdCommand(name: string) {
  const webkit = (window as unknown as { webkit: { messageHandlers: { tavelune: { postMessage: (m: string) => Promise<unknown> } } } })
    .webkit.messageHandlers.tavelune;
  const original = webkit.postMessage;
  let release: () => void = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  webkit.postMessage = async (message: string) => {
    if ((JSON.parse(message) as { name: string }).name === name) await gate;
    return original(message);
  };
  return () => release();
}

async function show(props: ReturnType<typeof screenProps>) {
  render(<ActivitiesScreen {...props} />);
  await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
  return props;
}

function cards() {
  return [...document.querySelectorAll(".cards-grid > .activity-card")].map((card) => ({
    badge: card.querySelector(".badge")?.textContent,
    name: card.querySelector("h3")?.textContent,
    description: card.querySelector(".activity-description")?.textContent,
    meta: [...card.querySelectorAll(".meta-row > *")].map((part) => part.textContent),
    button: card.querySelector("button")?.textContent,
  }));
}

const card = (name: string) => screen.getByRole("heading", { name }).closest(".activity-card") as HTMLElement;

async function openParticipants(name: string) {
  await userEvent.click(within(card(name)).getByRole("button"));
  return screen.findByRole("dialog");
}

function ticked(dialog: HTMLElement) {
  return within(dialog)
    .getAllByRole("checkbox")
    .filter((box) => (box as HTMLInputElement).checked)
    .map((box) => box.closest("label")?.querySelector("strong")?.textContent);
}

function groups(dialog: HTMLElement) {
  return [...dialog.querySelectorAll(".participant-groups > section")].map((group) => ({
    className: group.querySelector("header strong")?.textContent,
    count: group.querySelector("header .badge")?.textContent,
    pupils: [...group.querySelectorAll(".check-card")].map(
      (c) => c.querySelector("strong")?.textContent + " / " + c.querySelector("small")?.textContent,
    ),
  }));
}

describe("ActivitiesScreen", () => {
  it("shows the year's activities as cards", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("activities.list")).toEqual([{ yearId: 1 }]);
    expect(host.callsOf("activities.enrollments")).toEqual([{ yearId: 1 }]);
    expect(screen.getByRole("heading", { level: 1, name: "Activités parascolaires" })).toBeInTheDocument();
    expect(screen.getByText("Clubs, sorties, sports et événements liés à l’année scolaire.")).toBeInTheDocument();
    expect(cards()).toEqual([
      {
        badge: "Club",
        name: "Échecs",
        description: "Le mercredi après-midi.",
        meta: ["15/01/2026 — 30/06/2026", "15.000 Ar"],
        button: "2 participant(s)",
      },
      { badge: "Activité", name: "Sortie au zoo", description: "Aucune description", meta: ["05/11/2025", "2.500 Ar"], button: "0 participant(s)" },
      { badge: "Activité", name: "Atelier libre", description: "Aucune description", meta: ["—", "0 Ar"], button: "0 participant(s)" },
    ]);
    expect(screen.getByRole("button", { name: "Nouvelle activité" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Générer le PDF détaillé" })).toBeEnabled();
  });

  it("without a year or without an activity, nothing can be printed", async () => {
    await show(screenProps());
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(screen.getByText("Aucune activité")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouvelle activité" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Générer le PDF détaillé" })).toBeDisabled();
    expect(host.calls).toEqual([]);
  });

  it("a closed year is read and printed, not changed", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("activities.list")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouvelle activité" })).toBeDisabled();
    for (const name of ["Échecs", "Sortie au zoo", "Atelier libre"]) {
      expect(within(card(name)).getByRole("button")).toBeDisabled();
    }
    expect(screen.getByRole("button", { name: "Générer le PDF détaillé" })).toBeEnabled();
  });

  it("creates an activity from the form, which keeps its values for the next one", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle activité" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Nouvelle activité" })).toBeInTheDocument();
    const input = (name: string) => dialog.querySelector(`[name=${name}]`) as HTMLInputElement;
    expect(input("fee")).toHaveValue(0);
    expect(input("category")).toHaveAttribute("placeholder", "Sport, sortie, club…");
    await userEvent.type(input("name"), " Chorale ");
    await userEvent.type(input("category"), "Club");
    fireEvent.change(input("start_date"), { target: { value: "2026-03-10" } });
    fireEvent.change(input("end_date"), { target: { value: "2026-03-01" } });
    fireEvent.change(input("fee"), { target: { value: "" } });
    await userEvent.type(input("description"), "Le jeudi");

    host.fail("activities.create", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Créer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    host.on("activities.create", { id: 9 });
    await userEvent.click(within(dialog).getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Activité créée."));
    expect(host.callsOf("activities.create").at(-1)).toEqual({
      yearId: 1,
      name: " Chorale ",
      category: "Club",
      start_date: "2026-03-10",
      end_date: "2026-03-01",
      fee: null,
      description: "Le jeudi",
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Nouvelle activité" }));
    const again = screen.getByRole("dialog");
    expect(again.querySelector("[name=name]")).toHaveValue(" Chorale ");
    expect(again.querySelector("[name=start_date]")).toHaveValue("2026-03-10");
    fireEvent.change(again.querySelector("[name=fee]") as HTMLInputElement, { target: { value: "5000" } });
    await userEvent.click(within(again).getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(host.callsOf("activities.create").at(-1)?.fee).toBe(5000));
  });

  it("opens the participants of an activity grouped by class, ticked from what is stored", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const dialog = await openParticipants("Échecs");
    expect(host.callsOf("activities.participants")).toEqual([{ activityId: 1 }]);
    expect(within(dialog).getByRole("heading", { name: "Participants · Échecs" })).toBeInTheDocument();
    expect(within(dialog).getByText("2 élève(s) sélectionné(s)")).toBeInTheDocument();
    expect(groups(dialog)).toEqual([
      { className: "5e A", count: "1", pupils: ["Rabe Zo / M-3"] },
      { className: "6e A", count: "2", pupils: ["Andry Tiana / M-1", "Rakoto Hery / M-2"] },
    ]);
    expect(ticked(dialog)).toEqual(["Rabe Zo", "Rakoto Hery"]);

    // The search (trimmed, any case) only hides pupils; badges count those shown.
    await userEvent.type(within(dialog).getByPlaceholderText("Rechercher un élève, un matricule ou une classe…"), "  6E a ");
    expect(groups(dialog).map((g) => [g.className, g.count])).toEqual([["6e A", "2"]]);
    await userEvent.clear(within(dialog).getByRole("textbox"));
    await userEvent.type(within(dialog).getByRole("textbox"), "personne");
    expect(within(dialog).getByText("Aucun élève trouvé")).toBeInTheDocument();
    expect(within(dialog).getByText("2 élève(s) sélectionné(s)")).toBeInTheDocument();
  });

  it("saves the whole selection, hidden pupils included, and drops what was unticked", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const dialog = await openParticipants("Échecs");
    const box = (name: string) => within(dialog).getByText(name).closest("label")?.querySelector("input") as HTMLInputElement;
    await userEvent.click(box("Rakoto Hery")); // unticked
    await userEvent.click(box("Andry Tiana")); // ticked
    await userEvent.click(box("Andry Tiana")); // and again
    await userEvent.click(box("Andry Tiana"));
    expect(within(dialog).getByText("2 élève(s) sélectionné(s)")).toBeInTheDocument();
    await userEvent.type(within(dialog).getByRole("textbox"), "zo"); // Rakoto and Andry hidden
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer les participants" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("2 participant(s) enregistré(s)."));
    expect(host.callsOf("activities.saveParticipants")).toEqual([{ activityId: 1, enrollmentIds: [11, 12] }]);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    // Reopened, the selection is read again and the search is empty.
    host.on("activities.participants", []);
    const again = await openParticipants("Échecs");
    expect(within(again).getByRole("textbox")).toHaveValue("");
    expect(ticked(again)).toEqual([]);
    await userEvent.click(within(again).getByRole("button", { name: "Enregistrer les participants" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("0 participant(s) enregistré(s)."));
  });

  it("while saving, the dialog cannot be closed or saved twice; a failure keeps it open with its selection", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const dialog = await openParticipants("Échecs");
    const release = holdCommand("activities.saveParticipants");
    host.fail(
      "activities.saveParticipants",
      "Enregistrement des participants impossible : Certains participants n’ont pas pu être enregistrés.",
    );
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer les participants" }));
    expect(within(dialog).getByRole("button", { name: "Enregistrement…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Annuler" })).toBeDisabled();
    await userEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    release();
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Enregistrement des participants impossible : Certains participants n’ont pas pu être enregistrés.",
        "error",
      ),
    );
    expect(host.callsOf("activities.saveParticipants")).toHaveLength(1);
    expect(ticked(dialog)).toEqual(["Rabe Zo", "Rakoto Hery"]);
    expect(within(dialog).getByRole("button", { name: "Enregistrer les participants" })).toBeEnabled();
    expect(props.refresh).not.toHaveBeenCalled();

    // "Annuler" drops the dialog without saving.
    await userEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows that the year has no pupil, and reports a failed opening", async () => {
    host.on("activities.enrollments", []);
    const props = await show(screenProps({ actualActiveYear: open }));
    const dialog = await openParticipants("Atelier libre");
    expect(within(dialog).getByText("Aucun élève inscrit")).toBeInTheDocument();
    expect(within(dialog).getByText("Inscrivez d’abord des élèves dans l’année active.")).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));

    const release = holdCommand("activities.participants");
    host.fail("activities.participants", "Ouverture des participants impossible : disque plein");
    await userEvent.click(within(card("Échecs")).getByRole("button"));
    for (const name of ["Échecs", "Sortie au zoo"]) {
      expect(within(card(name)).getByRole("button")).toHaveTextContent("Ouverture…");
      expect(within(card(name)).getByRole("button")).toBeDisabled();
    }
    release();
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Ouverture des participants impossible : disque plein", "error"),
    );
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(within(card("Échecs")).getByRole("button")).toHaveTextContent("2 participant(s)");
  });

  it("prints the detailed report: a toast when saved, nothing when cancelled, the error otherwise", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const print = () => userEvent.click(screen.getByRole("button", { name: "Générer le PDF détaillé" }));

    const release = holdCommand("activities.report");
    host.on("activities.report", true);
    await print();
    expect(screen.getByRole("button", { name: "Génération…" })).toBeDisabled();
    release();
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Rapport détaillé des activités généré.", "success"));
    expect(host.callsOf("activities.report")).toEqual([{ yearId: 1 }]);
    await waitFor(() => expect(screen.getByRole("button", { name: "Générer le PDF détaillé" })).toBeEnabled());

    host.on("activities.report", false);
    await print();
    await waitFor(() => expect(host.callsOf("activities.report")).toHaveLength(2));
    host.fail("activities.report", "Aucune activité parascolaire n’est enregistrée.");
    await print();
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Aucune activité parascolaire n’est enregistrée.", "error"),
    );
    expect(props.notify).toHaveBeenCalledTimes(2);
  });
});
