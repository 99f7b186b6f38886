import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { ClassesScreen, type ClassRow } from "./ClassesScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const rows: ClassRow[] = [
  { id: 10, academic_year_id: 1, name: "6e A", level: "Collège", room: "S1", capacity: 40, student_count: 2 },
  { id: 11, academic_year_id: 1, name: "CM2", level: "", room: "", capacity: 0, student_count: 0 },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("classes.list", rows);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<ClassesScreen {...props} />);
  if (props.activeYear) await screen.findByRole("table");
  return { props, view };
}

function bodyRows() {
  return within(screen.getByRole("table"))
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent));
}

describe("ClassesScreen", () => {
  it("lists the viewed year's classes", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("classes.list")).toEqual([{ yearId: 1 }]);
    expect(screen.getByText("Organisation des classes · 2025–2026")).toBeInTheDocument();
    expect(bodyRows()).toEqual([
      ["6e A", "Collège", "S1", "2", "40", ""],
      ["CM2", "—", "—", "0", "Non définie", ""],
    ]);
    expect(screen.getAllByRole("button", { name: "Modifier" })).toHaveLength(2);
    expect(screen.getAllByRole("button", { name: "Supprimer" })[0]).toHaveClass("danger");
    expect(screen.getByRole("button", { name: "Nouvelle classe" })).toBeEnabled();
    expect(document.querySelector(".notice")).toBeNull();
  });

  it("filters on name, level and room, trimmed and in any case", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const search = screen.getByPlaceholderText("Rechercher par classe, niveau ou salle…");
    await userEvent.type(search, "  COLLÈGE s1 ");
    expect(bodyRows().map((row) => row[0])).toEqual(["6e A"]);
    await userEvent.clear(search);
    await userEvent.type(search, "cm");
    expect(bodyRows().map((row) => row[0])).toEqual(["CM2"]);
    await userEvent.type(search, "x");
    expect(screen.getByText("Aucune classe trouvée")).toBeInTheDocument();
  });

  it("shows a closed viewed year read-only", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("classes.list")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toHaveClass("notice", "neutral");
    expect(screen.getByRole("button", { name: "Nouvelle classe" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Modifier" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Supprimer" })).toBeNull();
  });

  it("reads nothing without a viewed year", async () => {
    await show(screenProps());
    expect(screen.getByText("Aucune année active")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nouvelle classe" })).toBeDisabled();
    expect(screen.getByText("Aucune classe")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it("reloads when another year is viewed", async () => {
    const { props, view } = await show(screenProps({ actualActiveYear: open }));
    host.on("classes.list", []);
    view.rerender(<ClassesScreen {...props} activeYear={closed} viewedYear={closed} />);
    expect(await screen.findByText("Aucune classe")).toBeInTheDocument();
    expect(host.callsOf("classes.list")).toEqual([{ yearId: 1 }, { yearId: 3 }]);
  });

  it("adds a class with the fields as typed and keeps the form after a refusal", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle classe" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Nouvelle classe" })).toBeInTheDocument();
    const name = within(dialog).getByPlaceholderText("6e A");
    expect(name).toHaveFocus();
    expect(dialog.querySelector("input[name=capacity]")).toHaveValue(0);
    await userEvent.type(name, "6e A ");
    await userEvent.type(within(dialog).getByPlaceholderText("Collège"), "Collège");

    host.fail("classes.save", "Une classe porte déjà ce nom cette année.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Une classe porte déjà ce nom cette année.", "error"));
    expect(name).toHaveValue("6e A ");

    host.on("classes.save", { id: 12, created: true });
    const capacity = dialog.querySelector("input[name=capacity]") as HTMLInputElement;
    await userEvent.clear(capacity);
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Classe ajoutée."));
    expect(host.callsOf("classes.save").at(-1)).toEqual({
      id: null,
      yearId: 1,
      name: "6e A ",
      level: "Collège",
      room: "",
      capacity: null,
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("edits a class from its row", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getAllByRole("button", { name: "Modifier" })[0]);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "Modifier la classe" })).toBeInTheDocument();
    expect(within(dialog).getByPlaceholderText("6e A")).toHaveValue("6e A");
    expect(dialog.querySelector("input[name=room]")).toHaveValue("S1");
    const capacity = dialog.querySelector("input[name=capacity]") as HTMLInputElement;
    await userEvent.clear(capacity);
    await userEvent.type(capacity, "45");
    host.on("classes.save", { id: 10, created: false });
    await userEvent.click(within(dialog).getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Classe modifiée."));
    expect(host.callsOf("classes.save")).toEqual([
      { id: 10, yearId: 1, name: "6e A", level: "Collège", room: "S1", capacity: 45 },
    ]);
  });

  it("deletes at the first click and shows the refusal of a class with pupils", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    host.fail("classes.delete", "Cette classe contient des élèves. Déplacez-les avant de la supprimer.");
    await userEvent.click(screen.getAllByRole("button", { name: "Supprimer" })[0]);
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette classe contient des élèves. Déplacez-les avant de la supprimer.", "error"),
    );
    expect(props.refresh).not.toHaveBeenCalled();

    host.on("classes.delete", null);
    await userEvent.click(screen.getAllByRole("button", { name: "Supprimer" })[1]);
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Classe supprimée."));
    expect(host.callsOf("classes.delete")).toEqual([{ id: 10 }, { id: 11 }]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
