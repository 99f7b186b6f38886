import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Lock } from "lucide-react";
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
  const optionCount = (select: HTMLElement) => within(select).getAllByRole("option").length;

  it.each([
    ["focused", (select: HTMLElement) => fireEvent.focus(select)],
    ["pressed to open", (select: HTMLElement) => fireEvent.mouseDown(select)],
  ])("holds its chosen option only until it is %s, then every option", (_, use) => {
    const onFocus = vi.fn();
    render(<SelectField label="Paiement" value="42" onValue={() => {}} onFocus={onFocus} placeholder="Sélectionner…" choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual(["Sélectionner…", "REC-42"]);
    expect(select.value).toBe("42");
    use(select);
    expect(optionCount(select)).toBe(301);
    expect(select.value).toBe("42");
  });

  it("shows a new chosen option, hands over a pick, and keeps a shorter list whole", async () => {
    const onValue = vi.fn();
    const { rerender } = render(<SelectField label="Paiement" value="7" onValue={onValue} choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    rerender(<SelectField label="Paiement" value="250" onValue={onValue} choices={receipts} />);
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual(["REC-250"]);
    await userEvent.click(select);
    await userEvent.selectOptions(select, "REC-12");
    expect(onValue).toHaveBeenCalledWith("12");

    rerender(<SelectField label="Paiement" value="7" onValue={onValue} choices={receipts.slice(0, 199)} />);
    expect(optionCount(select)).toBe(199);
  });

  it("fills its options without React and keeps the chosen one through a new value and a new list", () => {
    const { rerender } = render(<SelectField label="Paiement" value="42" onValue={() => {}} placeholder="Sélectionner…" choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    fireEvent.mouseDown(select);
    const options = Array.from(select.options);
    expect(options.map((option) => option.textContent)).toEqual(["Sélectionner…", ...receipts.map((row) => row.name)]);
    expect(options.map((option) => option.value)).toEqual(["", ...receipts.map((row) => String(row.id))]);
    // Plain elements: React keeps no fiber behind any of them.
    expect(options.filter((option) => Object.keys(option).some((key) => key.startsWith("__react")))).toEqual([]);
    expect(select.value).toBe("42");

    rerender(<SelectField label="Paiement" value="250" onValue={() => {}} placeholder="Sélectionner…" choices={receipts} />);
    expect(optionCount(select)).toBe(301);
    expect(select.value).toBe("250");
    expect(select.selectedOptions[0].textContent).toBe("REC-250");

    // Another list: the chosen option only again, until the next press.
    const fewer = receipts.slice(100);
    rerender(<SelectField label="Paiement" value="250" onValue={() => {}} placeholder="Sélectionner…" choices={fewer} />);
    expect(Array.from(select.options).map((option) => option.textContent)).toEqual(["Sélectionner…", "REC-250"]);
    expect(select.value).toBe("250");
    fireEvent.focus(select);
    expect(optionCount(select)).toBe(201);
    expect(select.value).toBe("250");
  });

  it("shows the choices of a list that stops being long as React draws them, the chosen one selected", () => {
    const { rerender } = render(<SelectField label="Paiement" value="42" onValue={() => {}} choices={receipts} />);
    fireEvent.mouseDown(screen.getByLabelText("Paiement"));
    rerender(<SelectField label="Paiement" value="42" onValue={() => {}} choices={receipts.slice(0, 50)} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(optionCount(select)).toBe(50);
    expect(select.value).toBe("42");
  });

  it("keeps every option of a select without a value of its own", () => {
    render(<SelectField label="Paiement" defaultValue="42" choices={receipts} />);
    const select = screen.getByLabelText("Paiement") as HTMLSelectElement;
    expect(optionCount(select)).toBe(300);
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
