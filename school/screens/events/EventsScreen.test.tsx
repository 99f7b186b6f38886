import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { EventsScreen, eventCategories, splitEvents, type EventRow } from "./EventsScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

// The UTC day `days` away from today, as the screen takes today.
const day = (days: number) => new Date(Date.now() + days * 86400000).toISOString().slice(0, 10);
const today = day(0);

function event(id: number, title: string, eventDate: string, changes: Partial<EventRow> = {}): EventRow {
  return {
    id,
    academic_year_id: 1,
    title,
    category: "Réunion",
    event_date: eventDate,
    end_date: "",
    location: "",
    description: "",
    created_by: 1,
    created_at: "2025-09-01 08:00:00",
    author: "Rakoto Jean",
    ...changes,
  };
}

// As C++ orders them: by first day, and within a day the newest entry first.
const rows: EventRow[] = [
  event(4, "Remise des prix", "2020-02-05", { category: "Cérémonie", description: "Dans la cour.", author: null }),
  event(7, "Conseil tardif", "2020-08-09"),
  event(6, "Conseil matinal", "2020-08-09"),
  event(5, "Journée sportive", day(-1), { end_date: day(1), category: "Sport" }),
  event(9, "Examen blanc", today, { category: "", location: "Salle 3", end_date: today }),
  event(11, "Sortie au zoo", "2999-12-01", { category: "Sortie", description: "Prévoir un pique-nique." }),
  event(10, "Réunion des parents", "2999-12-01"),
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("events.list", rows);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<EventsScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return { props, view };
}

function section(title: string) {
  return screen.getByRole("heading", { name: title, level: 2 }).closest("section") as HTMLElement;
}

const titlesIn = (title: string) => within(section(title)).getAllByRole("heading", { level: 3 }).map((h) => h.textContent);

function card(title: string) {
  return screen.getByRole("heading", { name: title, level: 3 }).closest(".event-card") as HTMLElement;
}

describe("splitEvents", () => {
  it("places an event by its first day and shows the past most recent first", () => {
    const { coming, past } = splitEvents(rows, today);
    expect(coming.map((row) => row.id)).toEqual([9, 11, 10]);
    expect(past.map((row) => row.id)).toEqual([5, 6, 7, 4]);
  });
});

describe("EventsScreen", () => {
  it("lists the coming events in query order and the past ones most recent first", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("events.list")).toEqual([{ yearId: 1 }]);
    expect(screen.getByText("Calendrier de l’année 2025–2026")).toBeInTheDocument();
    expect(within(section("À venir")).getByText("3 événement(s)")).toBeInTheDocument();
    // Today's event is coming; one that began yesterday and ends tomorrow is past.
    expect(titlesIn("À venir")).toEqual(["Examen blanc", "Sortie au zoo", "Réunion des parents"]);
    expect(within(section("Événements passés")).getByText("Archives de l’année scolaire")).toBeInTheDocument();
    expect(titlesIn("Événements passés")).toEqual(["Journée sportive", "Conseil matinal", "Conseil tardif", "Remise des prix"]);
    expect(screen.getByRole("button", { name: "Nouvel événement" })).toBeEnabled();
    expect(document.querySelector(".notice")).toBeNull();
  });

  it("shows each event's date tile, category, texts and author", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const prize = card("Remise des prix");
    expect(prize.querySelector(".event-date-block")?.textContent).toBe("5févr.");
    expect(within(prize).getByText("Cérémonie")).toHaveClass("badge", "blue");
    expect(within(prize).getByText("Dans la cour.")).toBeInTheDocument();
    expect(within(prize).getByText("05/02/2020")).toBeInTheDocument();
    expect(prize.textContent).not.toContain("Saisi par");
    expect(card("Conseil tardif").querySelector(".event-date-block")?.textContent).toBe("9août");
    expect(card("Sortie au zoo").querySelector(".event-date-block")?.textContent).toBe("1déc.");

    const exam = card("Examen blanc");
    expect(within(exam).getByText("Événement")).toHaveClass("badge");
    expect(within(exam).getByText("Aucune description.")).toBeInTheDocument();
    const [y, m, d] = today.split("-");
    expect(within(exam).getByText(`${d}/${m}/${y} — ${d}/${m}/${y}`)).toBeInTheDocument();
    expect(within(exam).getByText("Salle 3")).toBeInTheDocument();
    expect(within(exam).getByText("Saisi par Rakoto Jean")).toBeInTheDocument();
    expect(card("Réunion des parents").querySelectorAll(".event-meta")).toHaveLength(1); // no place line

    expect(within(exam).getByRole("button", { name: "Modifier" })).toBeInTheDocument();
    expect(within(exam).getByRole("button", { name: "Supprimer" })).toHaveClass("button", "danger");
  });

  it("shows a closed viewed year read-only", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("events.list")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toHaveClass("notice", "neutral");
    expect(screen.getByRole("button", { name: "Nouvel événement" })).toBeDisabled();
    expect(screen.getAllByRole("heading", { level: 3 })).toHaveLength(7);
    expect(screen.queryByRole("button", { name: "Modifier" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Supprimer" })).toBeNull();
    expect(document.querySelector(".event-actions")).toBeNull();
  });

  it("reads nothing without a viewed year", async () => {
    await show(screenProps());
    expect(screen.getByText("Aucune année scolaire active")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouvel événement" })).toBeDisabled();
    expect(screen.getByText("Aucun événement")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it("tells an empty year apart from a year without coming events", async () => {
    host.on("events.list", []);
    const { props, view } = await show(screenProps({ actualActiveYear: open }));
    expect(screen.getByText("Aucun événement")).toBeInTheDocument();
    expect(screen.getByText("Les événements ajoutés seront également visibles dans le tableau de bord.")).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "À venir" })).toBeNull();

    host.on("events.list", [event(4, "Remise des prix", "2020-02-05")]);
    view.rerender(<EventsScreen {...props} refreshKey={1} />);
    expect(await screen.findByText("Aucun événement à venir")).toBeInTheDocument();
    expect(within(section("À venir")).getByText("0 événement(s)")).toBeInTheDocument();
    expect(titlesIn("Événements passés")).toEqual(["Remise des prix"]);
  });

  it("adds an event from the form's defaults and keeps the form after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvel événement" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveClass("modal", "wide");
    expect(within(dialog).getByRole("heading", { name: "Nouvel événement" })).toBeInTheDocument();
    const title = dialog.querySelector("input[name=title]") as HTMLInputElement;
    expect(title).toHaveFocus();
    expect(title).toBeRequired();
    const category = dialog.querySelector("select[name=category]") as HTMLSelectElement;
    expect([...category.options].map((option) => option.value)).toEqual(eventCategories);
    expect(category).toHaveValue("Vie scolaire");
    const start = dialog.querySelector("input[name=event_date]") as HTMLInputElement;
    const end = dialog.querySelector("input[name=end_date]") as HTMLInputElement;
    expect(start).toHaveValue(today);
    expect(end).toHaveAttribute("min", today);
    expect(dialog.querySelector("input[name=location]")?.closest(".field")).toHaveClass("span-2");

    await userEvent.type(title, "  Journée portes ouvertes ");
    await userEvent.selectOptions(category, "Cérémonie");
    await userEvent.clear(start);
    await userEvent.type(start, "2026-04-10");
    expect(end).toHaveAttribute("min", "2026-04-10");
    await userEvent.type(end, "2026-04-11");
    await userEvent.type(dialog.querySelector("input[name=location]") as HTMLInputElement, "Cour");
    await userEvent.type(dialog.querySelector("textarea[name=description]") as HTMLTextAreaElement, "Accueil des familles.");

    host.fail("events.save", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(title).toHaveValue("  Journée portes ouvertes ");

    host.on("events.save", { id: 12, created: true });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Événement ajouté au calendrier."));
    expect(host.callsOf("events.save").at(-1)).toEqual({
      id: null,
      yearId: 1,
      title: "  Journée portes ouvertes ",
      category: "Cérémonie",
      event_date: "2026-04-10",
      end_date: "2026-04-11",
      location: "Cour",
      description: "Accueil des familles.",
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    // The form opens again on its defaults.
    await userEvent.click(screen.getByRole("button", { name: "Nouvel événement" }));
    expect(screen.getByRole("dialog").querySelector("input[name=title]")).toHaveValue("");
    expect(screen.getByRole("dialog").querySelector("input[name=event_date]")).toHaveValue(today);
    await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Annuler" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(host.callsOf("events.save")).toHaveLength(2);
  });

  it("edits an event with its six fields copied into the form", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(card("Examen blanc")).getByRole("button", { name: "Modifier" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Modifier l’événement" })).toBeInTheDocument();
    expect(dialog.querySelector("input[name=title]")).toHaveValue("Examen blanc");
    expect(dialog.querySelector("input[name=end_date]")).toHaveValue(today);
    expect(dialog.querySelector("input[name=location]")).toHaveValue("Salle 3");
    const location = dialog.querySelector("input[name=location]") as HTMLInputElement;
    await userEvent.clear(location);
    await userEvent.type(location, "Salle 4");
    host.on("events.save", { id: 9, created: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Événement modifié."));
    expect(host.callsOf("events.save")).toEqual([
      {
        id: 9,
        yearId: 1,
        title: "Examen blanc",
        category: "",
        event_date: today,
        end_date: today,
        location: "Salle 4",
        description: "",
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("deletes after confirmation and keeps the dialog open after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(card("Sortie au zoo")).getByRole("button", { name: "Supprimer" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Supprimer « Sortie au zoo » ?" })).toBeInTheDocument();
    expect(within(dialog).getByText("Cet événement disparaîtra aussi du tableau de bord.")).toBeInTheDocument();
    expect(dialog.querySelector(".confirm-box")).toHaveClass("danger");

    host.fail("events.delete", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(props.refresh).not.toHaveBeenCalled();

    host.on("events.delete", null);
    await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Événement supprimé."));
    expect(host.callsOf("events.delete")).toEqual([{ id: 11 }, { id: 11 }]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
