import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Plus } from "lucide-react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import {
  Badge,
  Button,
  Card,
  ConfirmDialog,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SearchBox,
  SelectInput,
  StatCard,
  TextInput,
  Toast,
  RowActions,
  YearNotice,
} from "./index";

describe("Modal", () => {
  const open = () => {
    const onClose = vi.fn();
    render(
      <Modal title="Nouvel élève" subtitle="Fiche" onClose={onClose}>
        <input aria-label="Nom" />
      </Modal>,
    );
    const backdrop = document.querySelector(".modal-backdrop") as HTMLElement;
    const panel = document.querySelector(".modal") as HTMLElement;
    return { onClose, backdrop, panel };
  };

  it("closes on a mouse-down on the backdrop, even when the button is released elsewhere", () => {
    const { onClose, backdrop, panel } = open();
    fireEvent.mouseDown(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseUp(panel);
    fireEvent.click(panel);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("does not close on a press inside the panel, a drag ending on the backdrop, or a key", () => {
    const { onClose, backdrop, panel } = open();
    fireEvent.mouseDown(screen.getByLabelText("Nom"));
    fireEvent.mouseDown(panel);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    fireEvent.keyDown(panel, { key: "Escape" });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("is drawn at the end of the body, outside the root that its blur covers", () => {
    const { container } = render(
      <div id="root">
        <Modal title="Nouvel élève" onClose={() => {}} />
      </div>,
    );
    expect(container.querySelector(".modal-backdrop")).toBeNull();
    expect(document.body.lastElementChild).toHaveClass("modal-backdrop");
  });

  it("closes through its close button named Fermer", async () => {
    const { onClose } = open();
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("puts the focus on its first field when it opens, leaving a field that took it first", () => {
    render(<button type="button">Inscrire / réinscrire</button>);
    screen.getByRole("button", { name: "Inscrire / réinscrire" }).focus();
    const { unmount } = render(
      <Modal title="Inscription" onClose={() => {}}>
        <div className="segmented">
          <button type="button">Nouvel élève</button>
        </div>
        <input type="hidden" name="token" />
        <input type="file" hidden aria-label="Photo" />
        <input aria-label="Désactivé" disabled />
        <select aria-label="Reçu" data-no-first-focus />
        <input aria-label="Matricule" />
        <input aria-label="Nom" />
      </Modal>,
    );
    expect(screen.getByLabelText("Matricule")).toHaveFocus();
    unmount();

    render(
      <Modal title="Profil" onClose={() => {}}>
        <select aria-label="Sexe" />
        <input aria-label="Nom" autoFocus />
      </Modal>,
    );
    expect(screen.getByLabelText("Nom")).toHaveFocus();
  });

  it("without a field takes the focus itself, away from the button that opened it", () => {
    render(<button type="button">Supprimer l’élève</button>);
    screen.getByRole("button", { name: "Supprimer l’élève" }).focus();
    render(<ConfirmDialog title="Supprimer" message="Sûr ?" onConfirm={() => {}} onClose={() => {}} />);
    expect(document.querySelector(".modal")).toHaveFocus();
  });

  it("shows its title, subtitle and width", () => {
    const { panel } = open();
    expect(screen.getByRole("heading", { level: 2, name: "Nouvel élève" })).toBeInTheDocument();
    expect(screen.getByText("Fiche").tagName).toBe("P");
    expect(panel).toHaveClass("modal");
    expect(panel).not.toHaveClass("wide");
    render(<Modal title="Large" onClose={() => {}} wide />);
    expect(document.querySelectorAll(".modal.wide")).toHaveLength(1);
  });
});

describe("ConfirmDialog", () => {
  it("runs a slow action once however often confirm is clicked, then enables the button again", async () => {
    let finish: () => void = () => {};
    const onConfirm = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<ConfirmDialog title="Supprimer" message="Sûr ?" danger onConfirm={onConfirm} onClose={() => {}} />);
    const confirm = screen.getByRole("button", { name: "Confirmer" });
    expect(confirm).toHaveClass("button", "danger");
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await userEvent.dblClick(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(confirm).toBeDisabled();
    finish();
    await vi.waitFor(() => expect(confirm).toBeEnabled());
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(2);
  });

  it("stays open when the action fails, and never closes itself", async () => {
    const onClose = vi.fn();
    const onConfirm = vi.fn(() => Promise.reject(new Error("refus")));
    render(<ConfirmDialog title="Clôturer" message="Vraiment ?" confirmText="Clôturer l’année" onConfirm={onConfirm} onClose={onClose} />);
    const confirm = screen.getByRole("button", { name: "Clôturer l’année" });
    expect(confirm).toHaveClass("primary");
    await userEvent.click(confirm);
    await vi.waitFor(() => expect(confirm).toBeEnabled());
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText("Vraiment ?")).toBeInTheDocument();
    expect(document.querySelector(".confirm-box")).not.toHaveClass("danger");
  });

  it("cancels through Annuler, the close button and the backdrop", async () => {
    const onClose = vi.fn();
    render(<ConfirmDialog title="Supprimer" message="Sûr ?" onConfirm={() => {}} onClose={onClose} />);
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(screen.getByRole("button", { name: "Annuler" })).toHaveClass("ghost");
  });
});

describe("RowActions", () => {
  it("runs each row action once while it is pending, and again once it has settled", async () => {
    let finish: () => void = () => {};
    const onDelete = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const onEdit = vi.fn();
    render(<RowActions onEdit={onEdit} onDelete={onDelete} deleteLabel="Supprimer la ligne" />);
    const remove = screen.getByRole("button", { name: "Supprimer la ligne" });
    fireEvent.click(remove);
    fireEvent.click(remove);
    await userEvent.dblClick(remove);
    expect(onDelete).toHaveBeenCalledTimes(1);
    expect(remove).toBeDisabled();
    // The other action of the row is its own.
    await userEvent.click(screen.getByRole("button", { name: "Modifier" }));
    expect(onEdit).toHaveBeenCalledTimes(1);
    finish();
    await vi.waitFor(() => expect(remove).toBeEnabled());
    fireEvent.click(remove);
    expect(onDelete).toHaveBeenCalledTimes(2);
  });

  it("frees the button after a failing action", async () => {
    const onDelete = vi.fn(() => Promise.reject(new Error("refus")));
    render(<RowActions onDelete={onDelete} />);
    const remove = screen.getByRole("button", { name: "Supprimer" });
    fireEvent.click(remove);
    await vi.waitFor(() => expect(remove).toBeEnabled());
    fireEvent.click(remove);
    expect(onDelete).toHaveBeenCalledTimes(2);
  });
});

describe("Field", () => {
  it("shows the label and one blank, and the bold star only when required", () => {
    const { container } = render(
      <>
        <Field label="Nom">
          <TextInput />
        </Field>
        <Field label="Prénom" required hint="Tel qu’à l’état civil" className="span-2">
          <TextInput required />
        </Field>
      </>,
    );
    const [plain, required] = container.querySelectorAll("label");
    expect(plain.className).toBe("field ");
    expect(plain.querySelector("span")!.textContent).toBe("Nom ");
    expect(plain.querySelector("b")).toBeNull();
    expect(required.className).toBe("field span-2");
    expect(required.querySelector("span")!.textContent).toBe("Prénom *");
    expect(required.querySelector("span > b")!.textContent).toBe("*");
    expect(required.querySelector("small")!.textContent).toBe("Tel qu’à l’état civil");
    expect(screen.getByLabelText(/Prénom/)).toBeRequired();
  });
});

describe("Toast", () => {
  it.each([
    [{ message: "Enregistré." }, "toast success", "lucide-check"],
    [{ message: "Enregistré.", type: "success" as const }, "toast success", "lucide-check"],
    [{ message: "Refusé.", type: "error" as const }, "toast error", "lucide-triangle-alert"],
  ])("shows %o with its look and icon", (toast, className, icon) => {
    const onClose = vi.fn();
    const { container } = render(<Toast toast={toast} onClose={onClose} />);
    // Drawn outside the root, which a dialog blurs.
    expect(container).toBeEmptyDOMElement();
    const box = document.querySelector(".toast")!;
    expect(box.parentElement).toBe(document.body);
    expect(box.className).toBe(className);
    expect(box.querySelector("svg")).toHaveClass(icon);
    expect(box).toHaveTextContent(toast.message);
    fireEvent.click(screen.getByRole("button"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows nothing without a toast", () => {
    const { container } = render(<Toast toast={null} onClose={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("YearNotice", () => {
  it.each([
    [null, "notice warning", "Créez et activez une année scolaire pour utiliser ce module."],
    [{ label: "2024-2025", status: "closed" }, "notice neutral", "Année 2024-2025 clôturée : consultation uniquement."],
  ])("for %o reads its sentence", (year, className, text) => {
    const { container } = render(<YearNotice year={year} />);
    expect(container.firstElementChild!.className).toBe(className);
    expect(container.firstElementChild!.textContent).toBe(text);
  });

  it("says nothing for an open year", () => {
    const { container } = render(<YearNotice year={{ label: "2025-2026", status: "open" }} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("Card and Page", () => {
  it("shows a card header only with a title or actions", () => {
    const { container } = render(
      <>
        <Card subtitle="seul">a</Card>
        <Card actions={<button type="button">Action</button>} className="selected-card">
          b
        </Card>
        <Card title="Classes" subtitle="3 classes">
          c
        </Card>
      </>,
    );
    const [alone, actionsOnly, titled] = container.querySelectorAll("section");
    expect(alone.className).toBe("card ");
    expect(alone.querySelector(".card-header")).toBeNull();
    expect(alone).not.toHaveTextContent("seul");
    expect(actionsOnly.className).toBe("card selected-card");
    expect(actionsOnly.querySelector(".card-header h2")).toBeNull();
    expect(actionsOnly.querySelector(".card-actions")).toHaveTextContent("Action");
    expect(titled.querySelector(".card-header h2")).toHaveTextContent("Classes");
    expect(titled.querySelector(".card-header p")).toHaveTextContent("3 classes");
    expect(titled.querySelector(".card-actions")).toBeNull();
  });

  it("puts the title, subtitle and actions in the page header", () => {
    const { container } = render(
      <Page title="Élèves" subtitle="Inscriptions" actions={<button type="button">Ajouter</button>}>
        <p>contenu</p>
      </Page>,
    );
    expect(container.querySelector("section.page > .page-header h1")).toHaveTextContent("Élèves");
    expect(container.querySelector(".page-header p")).toHaveTextContent("Inscriptions");
    expect(container.querySelector(".page-actions")).toHaveTextContent("Ajouter");
    render(<Page title="Seul" />);
    expect(document.querySelectorAll(".page-actions")).toHaveLength(1);
  });
});

describe("Button", () => {
  it("is primary by default, draws its icon at 17 px and, without a type, submits its form", async () => {
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button icon={Plus}>Ajouter</Button>
        <Button type="button" variant="danger-ghost">
          Retirer
        </Button>
      </form>,
    );
    const add = screen.getByRole("button", { name: "Ajouter" });
    expect(add.className).toBe("button primary");
    expect(add.querySelector("svg")).toHaveAttribute("width", "17");
    expect(screen.getByRole("button", { name: "Retirer" }).className).toBe("button danger-ghost");
    await userEvent.click(screen.getByRole("button", { name: "Retirer" }));
    expect(onSubmit).not.toHaveBeenCalled();
    await userEvent.click(add);
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe("SearchBox", () => {
  it("hands the plain text to onChange, and an emptied box hands an empty text", async () => {
    const seen: string[] = [];
    function Harness() {
      const [text, setText] = useState("");
      return (
        <SearchBox
          value={text}
          onChange={(next) => {
            seen.push(next);
            setText(next);
          }}
        />
      );
    }
    render(<Harness />);
    const input = screen.getByPlaceholderText("Rechercher…");
    await userEvent.type(input, "ab");
    await userEvent.clear(input);
    expect(seen).toEqual(["a", "ab", ""]);
  });
});

describe("small pieces", () => {
  it("EmptyState, Loading, Badge, SelectInput and StatCard render their texts and classes", () => {
    const { container } = render(
      <>
        <EmptyState />
        <EmptyState title="Aucun élève" text="Inscrivez un élève." />
        <Loading />
        <Badge>neutre</Badge>
        <Badge tone="purple">violet</Badge>
        <SelectInput aria-label="Classe" defaultValue="b">
          <option value="a">A</option>
          <option value="b">B</option>
        </SelectInput>
        <StatCard label="Élèves" value="1.250" icon={Plus} detail="cette année" />
        <StatCard label="Impayés" value="12" tone="red" />
      </>,
    );
    const empties = container.querySelectorAll(".empty");
    expect(empties[0]).toHaveTextContent("Aucune donnéeAjoutez un premier élément pour commencer.");
    expect(empties[1]).toHaveTextContent("Aucun élèveInscrivez un élève.");
    expect(container.querySelector(".loading")).toHaveTextContent("Chargement…");
    expect(container.querySelector(".loading svg")).toHaveClass("spin");
    expect(screen.getByText("neutre").className).toBe("badge neutral");
    expect(screen.getByText("violet").className).toBe("badge purple");
    expect(screen.getByLabelText("Classe")).toHaveValue("b");
    expect(container.querySelector(".select-wrap > select + svg")).toHaveClass("lucide-chevron-down");
    const cards = container.querySelectorAll("article");
    expect(cards[0].className).toBe("stat-card green");
    expect(cards[0].querySelector(".stat-icon svg")).toHaveAttribute("width", "22");
    expect(cards[0]).toHaveTextContent("Élèves1.250cette année");
    expect(cards[1].className).toBe("stat-card red");
  });
});

describe("StatCard", () => {
  it("steps a long value's size down until it fits its column, then puts the unit under the figure", () => {
    // The value's width at each size, and the column's.
    const widths: Record<string, number> = { "": 300, "1.15rem": 260, "1rem": 230, "0.9rem": 205, "0.8rem": 180 };
    let room = 210;
    const isValue = (element: Element) => element.tagName === "STRONG";
    const scroll = vi
      .spyOn(Element.prototype, "scrollWidth", "get")
      .mockImplementation(function (this: Element) {
        return isValue(this) ? widths[(this as HTMLElement).style.fontSize] : 0;
      });
    const client = vi.spyOn(Element.prototype, "clientWidth", "get").mockImplementation(function (this: Element) {
      return isValue(this) ? room : 0;
    });
    try {
      const { rerender } = render(<StatCard label="Solde" value="-999.999.999.999 Ar" />);
      const value = screen.getByText("-999.999.999.999 Ar");
      expect(value.style.fontSize).toBe("0.9rem");
      expect(value).not.toHaveClass("wrapped");

      room = 100;
      rerender(<StatCard label="Solde" value="-999.999.999.998 Ar" />);
      expect(value).toHaveClass("wrapped");

      room = 400;
      rerender(<StatCard label="Solde" value="12 Ar" />);
      expect(value.style.fontSize).toBe("");
      expect(value).not.toHaveClass("wrapped");
    } finally {
      scroll.mockRestore();
      client.mockRestore();
    }
  });
});
