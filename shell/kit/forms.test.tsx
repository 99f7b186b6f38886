import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Lock } from "lucide-react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import {
  ActionsCell,
  ClassPicker,
  DataTable,
  FieldGroup,
  FormModal,
  IconAction,
  ImagePicker,
  ListState,
  RowActions,
  SearchTable,
  SelectField,
  SubjectPicker,
  TextAreaField,
  TextField,
  useFormState,
} from "./index";

// A promise the test settles by hand, to look at a pending state.
function deferred() {
  let resolve: () => void = () => {};
  let reject: (error: Error) => void = () => {};
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe("FormModal", () => {
  it("submits once while pending, holds both buttons and the close, then frees them", async () => {
    const pending = deferred();
    const onSubmit = vi.fn(() => pending.promise);
    const onClose = vi.fn();
    render(
      <FormModal title="Nouvelle classe" onClose={onClose} onSubmit={onSubmit}>
        <input aria-label="Nom" />
      </FormModal>,
    );
    const dialog = screen.getByRole("dialog");
    expect(dialog.querySelector("form")).toHaveClass("form-stack");
    const submit = within(dialog).getByRole("button", { name: "Enregistrer" });
    expect(submit).toHaveAttribute("type", "submit");

    fireEvent.submit(dialog.querySelector("form")!);
    fireEvent.submit(dialog.querySelector("form")!);
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(await within(dialog).findByRole("button", { name: "Enregistrement…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Annuler" })).toBeDisabled();
    fireEvent.click(within(dialog).getByRole("button", { name: "Fermer" }));
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(onClose).not.toHaveBeenCalled();

    pending.resolve();
    expect(await within(dialog).findByRole("button", { name: "Enregistrer" })).toBeEnabled();
    await userEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays usable after a failing submit, which reports itself", async () => {
    const onSubmit = vi.fn(() => Promise.reject(new Error("refus")));
    render(<FormModal title="T" onClose={() => {}} onSubmit={onSubmit} submitText="Créer" />);
    await userEvent.click(screen.getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Créer" })).toBeEnabled());
    await userEvent.click(screen.getByRole("button", { name: "Créer" }));
    expect(onSubmit).toHaveBeenCalledTimes(2);
  });

  it("lets the browser's checks stop the submit", async () => {
    const onSubmit = vi.fn();
    render(
      <FormModal title="T" onClose={() => {}} onSubmit={onSubmit}>
        <TextField label="Nom" required name="name" value="" onValue={() => {}} />
      </FormModal>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("when not closable, has no Annuler and ignores its close button; shows its error box first", async () => {
    const onClose = vi.fn();
    render(
      <FormModal title="Profil" onClose={onClose} onSubmit={() => {}} closable={false} error="Mise à jour impossible.">
        <input aria-label="Nom" />
      </FormModal>,
    );
    expect(screen.queryByRole("button", { name: "Annuler" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(onClose).not.toHaveBeenCalled();
    const form = document.querySelector("form")!;
    expect(form.firstElementChild).toHaveClass("form-error");
    expect(form.firstElementChild).toHaveTextContent("Mise à jour impossible.");
  });

  it("disables the submit on request and adds its class to the form", () => {
    render(<FormModal title="T" className="payroll-form" onClose={() => {}} onSubmit={() => {}} submitDisabled />);
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeDisabled();
    expect(document.querySelector("form")).toHaveClass("form-stack", "payroll-form");
  });
});

describe("TextField, TextAreaField and FieldGroup", () => {
  it("labels the control, marks and requires it together, and hands over the text", async () => {
    const onValue = vi.fn();
    render(
      <>
        <TextField label="Nom" required name="name" value="" onValue={onValue} fieldClassName="span-2" hint="Aide" />
        <TextAreaField label="Description" name="description" value="" onValue={onValue} />
      </>,
    );
    const input = screen.getByLabelText(/Nom/);
    expect(input).toBeRequired();
    expect(input).toHaveAttribute("name", "name");
    expect(input.closest("label")).toHaveClass("field", "span-2");
    expect(input.closest("label")?.querySelector("b")).toHaveTextContent("*");
    expect(screen.getByText("Aide").tagName).toBe("SMALL");
    fireEvent.change(input, { target: { value: "6e A" } });
    expect(onValue).toHaveBeenLastCalledWith("6e A");

    const area = screen.getByLabelText(/Description/);
    expect(area.tagName).toBe("TEXTAREA");
    expect(area).not.toBeRequired();
    fireEvent.change(area, { target: { value: "Club" } });
    expect(onValue).toHaveBeenLastCalledWith("Club");
  });

  it("groups several controls under one name", () => {
    render(
      <FieldGroup label="Classes concernées" required hint="Plusieurs possibles.">
        <input type="checkbox" aria-label="6e A" />
      </FieldGroup>,
    );
    const group = screen.getByRole("group", { name: "Classes concernées" });
    expect(group).toHaveClass("field");
    expect(group.querySelector("span")).toHaveTextContent("Classes concernées *");
    expect(within(group).getByText("Plusieurs possibles.")).toBeInTheDocument();
  });
});

function Bound() {
  const { values, bind } = useFormState({ name: "", level: "Collège" });
  return (
    <>
      <TextField label="Nom" {...bind("name")} />
      <TextField label="Niveau" {...bind("level")} />
      <output>{values.name + "|" + values.level}</output>
    </>
  );
}

describe("useFormState", () => {
  it("binds each field by its key, as name, value and setter", async () => {
    render(<Bound />);
    expect(screen.getByLabelText("Niveau")).toHaveAttribute("name", "level");
    expect(screen.getByLabelText("Niveau")).toHaveValue("Collège");
    await userEvent.type(screen.getByLabelText("Nom"), "6e A");
    expect(screen.getByRole("status")).toHaveTextContent("6e A|Collège");
  });
});

const classes = [
  { id: 10, name: "6e A" },
  { id: 11, name: "CM2" },
];

describe("SelectField and the pickers", () => {
  const optionTexts = (select: HTMLElement) => within(select).getAllByRole("option").map((option) => option.textContent);

  it.each([
    ["rows with an id and a name", { choices: classes }, ["6e A", "CM2"], ["10", "11"]],
    ["plain texts", { choices: ["Réunion", "Sport"] }, ["Réunion", "Sport"], ["Réunion", "Sport"]],
    ["a placeholder first", { choices: classes, placeholder: "Sélectionner…" }, ["Sélectionner…", "6e A", "CM2"], ["", "10", "11"]],
    [
      "some choices shown but not to pick",
      { choices: classes, choiceDisabled: (row: { id: number }) => row.id === 11 },
      ["6e A", "CM2"],
      ["10", "11"],
    ],
    [
      "its own value and label",
      { choices: classes, choiceValue: (row: { id: number }) => "c" + row.id, choiceLabel: (row: { name: string }) => row.name + " !" },
      ["6e A !", "CM2 !"],
      ["c10", "c11"],
    ],
  ])("offers %s", (_, props, texts, values) => {
    render(<SelectField label="Choix" value={values[0]} onValue={() => {}} {...(props as object)} />);
    const select = screen.getByLabelText("Choix");
    const disabled = within(select).getAllByRole("option").map((option) => (option as HTMLOptionElement).disabled);
    expect(disabled).toEqual(texts.map((text) => "choiceDisabled" in props && text === "CM2"));
    expect(optionTexts(select)).toEqual(texts);
    expect(within(select).getAllByRole("option").map((option) => option.getAttribute("value"))).toEqual(values);
  });

  it("picks a class and a subject, Sélectionner… first, and hands over the value", () => {
    const onClass = vi.fn();
    render(
      <>
        <ClassPicker required name="classId" value="" onValue={onClass} choices={classes} />
        <SubjectPicker disabled value="" onValue={() => {}} choices={[{ id: 3, name: "Maths" }]} />
      </>,
    );
    const classSelect = screen.getByLabelText(/^Classe/);
    expect(classSelect).toBeRequired();
    expect(optionTexts(classSelect)).toEqual(["Sélectionner…", "6e A", "CM2"]);
    fireEvent.change(classSelect, { target: { value: "11" } });
    expect(onClass).toHaveBeenCalledWith("11");
    const subject = screen.getByLabelText("Matière de la classe");
    expect(subject).toBeDisabled();
    expect(optionTexts(subject)).toEqual(["Sélectionner…", "Maths"]);
  });
});

describe("SelectField with a long list", () => {
  const receipts = Array.from({ length: 300 }, (_, index) => ({ id: index + 1, name: `REC-${index + 1}` }));
  const optionTexts = (select: HTMLElement) => Array.from((select as HTMLSelectElement).options).map((option) => option.textContent);
  const list = () => screen.queryByRole("listbox");
  const lines = () => within(screen.getByRole("listbox")).getAllByRole("option");

  // A screen that keeps the picked value, as the receipt dialog does.
  function Kept({ initial = "42", choices = receipts, disabled }: { initial?: string; choices?: typeof receipts; disabled?: (row: (typeof receipts)[number]) => boolean }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <SelectField label="Paiement" value={value} onValue={setValue} placeholder="Sélectionner…" choices={choices} choiceDisabled={disabled} />
        <output>{value}</output>
      </>
    );
  }
  const kept = () => screen.getByRole("status").textContent;

  it("holds only its placeholder and chosen option, and a press opens the list of every choice drawn in view only", () => {
    render(<Kept />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(optionTexts(select)).toEqual(["Sélectionner…", "REC-42"]);
    expect(select.value).toBe("42");
    expect(list()).toBeNull();
    expect(select).toHaveAttribute("aria-expanded", "false");

    fireEvent.mouseDown(select);
    expect(select).toHaveAttribute("aria-expanded", "true");
    expect(select).toHaveAttribute("aria-controls", screen.getByRole("listbox").id);
    expect(document.activeElement).toBe(select);
    // The chosen line is there, selected and active, among a few lines around it only.
    const chosen = lines().find((line) => line.getAttribute("aria-selected") === "true");
    expect(chosen?.textContent).toBe("REC-42");
    expect(chosen).toHaveClass("active");
    expect(lines().length).toBeLessThan(40);
    // The select itself still holds two options.
    expect(optionTexts(select)).toEqual(["Sélectionner…", "REC-42"]);

    // A second press closes it.
    fireEvent.mouseDown(select);
    expect(list()).toBeNull();
  });

  it("hands over a clicked line as a pick and closes; a press outside or a blur closes without one", () => {
    render(<Kept />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    fireEvent.mouseDown(select);
    fireEvent.click(lines().find((line) => line.textContent === "REC-40") as HTMLElement);
    expect(kept()).toBe("40");
    expect(list()).toBeNull();
    expect(select.value).toBe("40");
    expect(optionTexts(select)).toEqual(["Sélectionner…", "REC-40"]);

    fireEvent.mouseDown(select);
    fireEvent.mouseDown(document.body);
    expect(list()).toBeNull();
    fireEvent.mouseDown(select);
    fireEvent.blur(select);
    expect(list()).toBeNull();
    expect(kept()).toBe("40");
  });

  it.each([
    ["ArrowDown picks the next choice", ["ArrowDown"], "43"],
    ["ArrowUp picks the previous one", ["ArrowUp"], "41"],
    ["PageDown moves ten", ["PageDown"], "52"],
    ["End picks the last", ["End"], "300"],
    ["Home picks the placeholder", ["Home"], ""],
    ["typed letters find the first choice after the current one that starts with them", ["r", "e", "c", "-", "2", "5"], "250"],
    ["a letter again goes on to the next that starts with it", ["R"], "43"],
    ["a text no choice starts with changes nothing", ["x"], "42"],
  ])("keeps the keys of a select on its own list while closed: %s", (_, keys, expected) => {
    render(<Kept />);
    const select = screen.getByLabelText("Paiement");
    for (const key of keys) fireEvent.keyDown(select, { key });
    expect(kept()).toBe(expected);
    expect(list()).toBeNull();
  });

  it("goes on from where the keys left it when they come before the page is drawn again", async () => {
    render(<Kept />);
    const select = screen.getByLabelText("Paiement");
    const key = (key: string) => select.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    // One task: React draws the list only after the last key.
    for (const each of [" ", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"]) key(each);
    await act(async () => {});
    expect(kept()).toBe("45");
    expect(list()).toBeNull();
  });

  it.each([
    ["Space", { key: " " }],
    ["Enter", { key: "Enter" }],
    ["Alt+Down", { key: "ArrowDown", altKey: true }],
    ["F4", { key: "F4" }],
  ])("opens on %s; there the keys move the active line, Enter picks it and Escape leaves", (_, opening) => {
    render(<Kept />);
    const select = screen.getByLabelText("Paiement");
    fireEvent.keyDown(select, opening);
    expect(list()).not.toBeNull();
    fireEvent.keyDown(select, { key: "ArrowDown" });
    fireEvent.keyDown(select, { key: "ArrowDown" });
    expect(screen.getByRole("listbox").querySelector(".active")?.textContent).toBe("REC-44");
    expect(kept()).toBe("42");
    fireEvent.keyDown(select, { key: "Escape" });
    expect(list()).toBeNull();
    expect(kept()).toBe("42");

    fireEvent.keyDown(select, opening);
    fireEvent.keyDown(select, { key: "ArrowUp" });
    fireEvent.keyDown(select, { key: "Enter" });
    expect(list()).toBeNull();
    expect(kept()).toBe("41");
  });

  it("passes over the choices that may not be picked, with the keys and the pointer", () => {
    render(<Kept disabled={(row) => row.id === 43 || row.id === 44} />);
    const select = screen.getByLabelText("Paiement");
    fireEvent.keyDown(select, { key: "ArrowDown" });
    expect(kept()).toBe("45");
    fireEvent.mouseDown(select);
    const disabled = lines().find((line) => line.textContent === "REC-44") as HTMLElement;
    expect(disabled).toHaveAttribute("aria-disabled", "true");
    fireEvent.click(disabled);
    expect(kept()).toBe("45");
    expect(list()).not.toBeNull();
  });

  it("follows a new value and a new list with its chosen option", () => {
    const { rerender } = render(<SelectField label="Paiement" value="42" onValue={() => {}} placeholder="Sélectionner…" choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    rerender(<SelectField label="Paiement" value="250" onValue={() => {}} placeholder="Sélectionner…" choices={receipts} />);
    expect(optionTexts(select)).toEqual(["Sélectionner…", "REC-250"]);
    expect(select.value).toBe("250");
    fireEvent.mouseDown(select);
    // Another list closes the open one.
    const fewer = receipts.slice(100);
    rerender(<SelectField label="Paiement" value="250" onValue={() => {}} placeholder="Sélectionner…" choices={fewer} />);
    expect(list()).toBeNull();
    expect(optionTexts(select)).toEqual(["Sélectionner…", "REC-250"]);
    // A value the list lacks leaves the placeholder selected.
    rerender(<SelectField label="Paiement" value="7" onValue={() => {}} placeholder="Sélectionner…" choices={fewer} />);
    expect(optionTexts(select)).toEqual(["Sélectionner…"]);
    expect(select.value).toBe("");
  });

  it("shows the choices of a list that stops being long as React draws them, the chosen one selected", async () => {
    const onValue = vi.fn();
    const { rerender } = render(<SelectField label="Paiement" value="42" onValue={onValue} choices={receipts} />);
    fireEvent.mouseDown(screen.getByLabelText("Paiement"));
    rerender(<SelectField label="Paiement" value="42" onValue={onValue} choices={receipts.slice(0, 50)} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(optionTexts(select)).toEqual(receipts.slice(0, 50).map((row) => row.name));
    expect(select.value).toBe("42");
    expect(list()).toBeNull();
    await userEvent.selectOptions(select, "REC-12");
    expect(onValue).toHaveBeenCalledWith("12");
  });

  it("keeps every option of a select without a value of its own", () => {
    render(<SelectField label="Paiement" defaultValue="42" choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(optionTexts(select)).toHaveLength(300);
    expect(select.value).toBe("42");
  });
});

describe("RowActions, ActionsCell and IconAction", () => {
  it("shows the pencil and the trash with their names, each only with its handler", async () => {
    const onEdit = vi.fn();
    const onDelete = vi.fn();
    const { rerender } = render(<RowActions onEdit={onEdit} onDelete={onDelete} />);
    const edit = screen.getByRole("button", { name: "Modifier" });
    const remove = screen.getByRole("button", { name: "Supprimer" });
    expect(edit).toHaveAttribute("title", "Modifier");
    expect(edit).toHaveAttribute("type", "button");
    expect(remove).toHaveClass("danger");
    expect(remove.parentElement).toHaveClass("row-actions");
    await userEvent.click(edit);
    await userEvent.click(remove);
    expect(onEdit).toHaveBeenCalledTimes(1);
    expect(onDelete).toHaveBeenCalledTimes(1);

    rerender(<RowActions onDelete={onDelete} />);
    expect(screen.queryByRole("button", { name: "Modifier" })).toBeNull();

    rerender(<RowActions onEdit={onEdit} onDelete={onDelete} editLabel="Modifier l’élève" deleteLabel="Supprimer l’élève" />);
    expect(screen.getByRole("button", { name: "Modifier l’élève" })).toHaveAttribute("title", "Modifier l’élève");
    expect(screen.getByRole("button", { name: "Supprimer l’élève" })).toHaveAttribute("title", "Supprimer l’élève");
  });

  it("leaves the cell empty where the row may not change", () => {
    const { rerender } = render(
      <table>
        <tbody>
          <tr>
            <ActionsCell shown={false} onEdit={() => {}} />
          </tr>
        </tbody>
      </table>,
    );
    expect(screen.getByRole("cell")).toHaveClass("actions-cell");
    expect(screen.getByRole("cell")).toBeEmptyDOMElement();
    rerender(
      <table>
        <tbody>
          <tr>
            <ActionsCell onEdit={() => {}} />
          </tr>
        </tbody>
      </table>,
    );
    expect(within(screen.getByRole("cell")).getByRole("button", { name: "Modifier" })).toBeInTheDocument();
  });

  it("names an icon button apart from its tooltip", () => {
    render(<IconAction icon={Lock} label="Retirer Maths de 6e A" title="Supprimer" className="list-delete" onClick={() => {}} />);
    const button = screen.getByRole("button", { name: "Retirer Maths de 6e A" });
    expect(button).toHaveAttribute("title", "Supprimer");
    expect(button).toHaveClass("list-delete");
  });
});

describe("ListState, DataTable and SearchTable", () => {
  it.each([
    [true, false, "loading"],
    [false, true, "empty"],
    [false, false, "list"],
  ])("loading %s, empty %s: shows the %s", (loading, empty, shown) => {
    render(
      <ListState loading={loading} empty={empty} emptyTitle="Aucune classe">
        <p>La liste</p>
      </ListState>,
    );
    expect(screen.queryByText("Chargement…") !== null).toBe(shown === "loading");
    expect(screen.queryByText("Aucune classe") !== null).toBe(shown === "empty");
    expect(screen.queryByText("La liste") !== null).toBe(shown === "list");
  });

  it("draws the head, an unnamed actions column, the rows and the foot", () => {
    render(
      <DataTable head={["Classe", "Salle"]} actions embedded className="classes-table" foot={<tr><td>Total</td></tr>}>
        <tr>
          <td>6e A</td>
        </tr>
      </DataTable>,
    );
    const table = screen.getByRole("table");
    expect(table).toHaveClass("classes-table");
    expect(table.parentElement).toHaveClass("table-wrap", "embedded");
    const heads = within(table).getAllByRole("columnheader");
    expect(heads.map((head) => head.textContent)).toEqual(["Classe", "Salle", ""]);
    expect(heads[2]).toHaveAttribute("aria-label", "Actions");
    expect(table.querySelector("tfoot")).toHaveTextContent("Total");
  });

  it("searches above the table and gives way to the empty state", async () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <SearchTable
        search={{ value: "", onChange, placeholder: "Rechercher…", className: "classes-search" }}
        loading={false}
        shown={1}
        head={["Classe"]}
        rows={
          <tr>
            <td>6e A</td>
          </tr>
        }
      />,
    );
    const box = screen.getByPlaceholderText("Rechercher…");
    expect(box.closest(".card")).toHaveClass("classes-search");
    await userEvent.type(box, "c");
    expect(onChange).toHaveBeenCalledWith("c");
    expect(screen.getByRole("table")).toBeInTheDocument();
    rerender(
      <SearchTable search={{ value: "x", onChange }} loading={false} shown={0} emptyTitle="Aucune classe trouvée" head={["Classe"]} />,
    );
    expect(screen.queryByRole("table")).toBeNull();
    expect(screen.getByText("Aucune classe trouvée")).toBeInTheDocument();
  });
});

describe("ImagePicker", () => {
  const show = (image: string, compress: (file: File) => Promise<string>) => {
    const onChange = vi.fn();
    const onError = vi.fn();
    render(
      <ImagePicker
        label="Photo du professeur"
        image={image}
        imageAlt="Aperçu"
        fallback={<span>Sans photo</span>}
        choose="Choisir une photo"
        inputName="photo"
        hint="PNG, JPEG ou WebP"
        compress={compress}
        onChange={onChange}
        onError={onError}
      />,
    );
    const input = document.querySelector<HTMLInputElement>("input[type=file]")!;
    return { onChange, onError, input };
  };

  it("hands over the compressed picture and empties the chooser for the next pick", async () => {
    const compress = vi.fn(async () => "data:image/jpeg;base64,AA");
    const { onChange, input } = show("", compress);
    expect(screen.getByRole("group", { name: "Photo du professeur" })).toHaveClass("field");
    expect(screen.getByText("Sans photo")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Retirer" })).toBeNull();
    expect(input).toHaveAttribute("accept", "image/png,image/jpeg,image/webp");
    expect(input).toHaveAttribute("name", "photo");
    const picture = new File(["x"], "photo.png", { type: "image/png" });
    await userEvent.upload(input, picture);
    expect(compress).toHaveBeenCalledWith(picture);
    await waitFor(() => expect(onChange).toHaveBeenCalledWith("data:image/jpeg;base64,AA"));
    expect(input.value).toBe("");
  });

  it("takes a person's photo by default: the silhouette, the input named photo and the size hint", () => {
    render(
      <ImagePicker label="Photo de l’élève" image="" imageAlt="Aperçu" choose="Choisir" compress={vi.fn()} onChange={vi.fn()} onError={vi.fn()} />,
    );
    const group = screen.getByRole("group", { name: "Photo de l’élève" });
    expect(group.querySelector(".photo-preview svg")).not.toBeNull();
    expect(group.querySelector("input[type=file]")).toHaveAttribute("name", "photo");
    expect(within(group).getByText(/source 8 Mo maximum/)).toBeInTheDocument();
  });

  it("reports a refused picture and keeps the shown one; removes it through Retirer", async () => {
    const failure = new Error("L’image ne doit pas dépasser 8 Mo.");
    const { onChange, onError, input } = show("data:image/jpeg;base64,BB", () => Promise.reject(failure));
    expect(screen.getByAltText("Aperçu")).toHaveAttribute("src", "data:image/jpeg;base64,BB");
    await userEvent.upload(input, new File(["y"], "grand.png", { type: "image/png" }));
    await waitFor(() => expect(onError).toHaveBeenCalledWith(failure));
    expect(onChange).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Retirer" }));
    expect(onChange).toHaveBeenCalledWith("");
  });
});
