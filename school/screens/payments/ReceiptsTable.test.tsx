import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ReceiptsTable } from "./ReceiptsTable";
import { receiptSummary } from "./receiptTestRows";

const longName = "RAKOTOARIMANANA ANDRIAMAHEFA Fanomezantsoa Tsiorinirina Miarantsoa Herinjaka Nomena";

describe("ReceiptsTable", () => {
  it("carries the whole pupil, class and fees in the tooltips of the cells that may cut them", () => {
    const receipt = {
      ...receiptSummary(1, "2025-10-03"),
      student: longName,
      class_name: "Terminale scientifique A",
      categories: ["Écolage mensuel · septembre 2025", "Cantine et goûter · septembre 2025"],
    };
    render(<ReceiptsTable receipts={[receipt]} />);
    const row = document.querySelector(".receipt-row") as HTMLTableRowElement;
    const [, , pupil, schoolClass, fees, , amount] = [...row.cells];
    expect(pupil).toHaveAttribute("title", longName);
    expect(pupil).toHaveTextContent(longName);
    expect(schoolClass).toHaveAttribute("title", "Terminale scientifique A");
    expect(fees).toHaveAttribute("title", "Écolage mensuel · septembre 2025 · Cantine et goûter · septembre 2025");
    expect(amount).toHaveTextContent("1.000 Ar");
  });
});
