// The receipt being prepared in the payment form: its lines in the order they were added.
import { toNumberOrZero } from "../../../shell/kit";
import type { FeeTypeRow, PaymentChoice } from "./paymentTypes";

export type CartLine = Omit<PaymentChoice, "amount"> & {
  periodMonth: string;
  selectionKey: string;
  // The amount as typed in the line's field.
  amount: string;
};

export const isMonthly = (frequency: string) => frequency === "mensuel";

export function selectionKey(choice: Pick<PaymentChoice, "key">, month = ""): string {
  return choice.key + ":" + month;
}

export function feeChoice(fee: FeeTypeRow): PaymentChoice {
  return { key: "fee-" + fee.id, kind: "fee", id: fee.id, label: fee.name, amount: fee.amount, frequency: fee.frequency };
}

export function toCartLine(choice: PaymentChoice, month = ""): CartLine {
  const amount = Number(choice.amount);
  return {
    ...choice,
    periodMonth: month,
    selectionKey: selectionKey(choice, month),
    amount: Number.isFinite(amount) && amount !== 0 ? String(amount) : "",
  };
}

// Adds the line of that choice and month, or takes it out when it is already there.
export function toggleCartLine(cart: CartLine[], choice: PaymentChoice, month = ""): CartLine[] {
  const key = selectionKey(choice, month);
  return cart.some((line) => line.selectionKey === key)
    ? cart.filter((line) => line.selectionKey !== key)
    : [...cart, toCartLine(choice, month)];
}

export function setCartLineAmount(cart: CartLine[], key: string, amount: string): CartLine[] {
  return cart.map((line) => (line.selectionKey === key ? { ...line, amount } : line));
}

export function removeCartLine(cart: CartLine[], key: string): CartLine[] {
  return cart.filter((line) => line.selectionKey !== key);
}

// Month and activity lines belong to the pupil they were chosen for; one-off and quarterly fees stay.
export function keepForAnotherPupil(cart: CartLine[]): CartLine[] {
  return cart.filter((line) => line.kind === "fee" && !isMonthly(line.frequency));
}

// Each line's amount read as a number, 0 when it is not one.
export function cartTotal(cart: CartLine[]): number {
  return cart.reduce((sum, line) => sum + toNumberOrZero(line.amount), 0);
}

export function capitalized(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}
