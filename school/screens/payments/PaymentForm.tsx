import { Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Button,
  Card,
  ClassPicker,
  EmptyState,
  Field,
  FormModal,
  SelectField,
  TextField,
  TextInput,
  errorText,
  formatAriary,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { AcademicYear, ScreenProps } from "../../../shell/page/screenProps";
import {
  capitalized,
  cartTotal,
  isMonthly,
  keepForAnotherPupil,
  removeCartLine,
  selectionKey,
  setCartLineAmount,
  toCartLine,
  toggleCartLine,
  type CartLine,
} from "./paymentCart";
import type { MonthRow, PaymentChoice, PaymentClass, PaymentPupil } from "./paymentTypes";

export const paymentMethods = ["Espèces", "Mobile Money", "Virement", "Chèque"];
const mobileOperators = ["MVola", "Airtel Money", "Orange Money"];

// Today's UTC date, taken once when the page loads.
const todayIsoDate = new Date().toISOString().slice(0, 10);

export type RecordedPayment = { batchId: string; receiptNumber: string; lineCount: number };

export type PaymentFormProps = {
  year: AcademicYear;
  classes: PaymentClass[];
  pupils: PaymentPupil[];
  refreshKey: number;
  initialClassId?: number;
  initialChoice?: PaymentChoice;
  notify: ScreenProps["notify"];
  onClose: () => void;
  onSaved: (payment: RecordedPayment) => void;
};

const frequencyText = (frequency: string) =>
  frequency === "mensuel" ? "Mensuel" : frequency === "trimestriel" ? "Trimestriel" : "Unique";

// The wide form that records what one pupil pays at the counter, as one receipt. Each opening
// mounts it afresh, so it always starts from its initial values.
export function PaymentForm({
  year,
  classes,
  pupils,
  refreshKey,
  initialClassId,
  initialChoice,
  notify,
  onClose,
  onSaved,
}: PaymentFormProps) {
  const [classId, setClassId] = useState(initialClassId ? String(initialClassId) : "");
  const [enrollmentId, setEnrollmentId] = useState("");
  const [paymentDate, setPaymentDate] = useState(todayIsoDate);
  const [method, setMethod] = useState(paymentMethods[0]);
  const [mobileOperator, setMobileOperator] = useState("");
  const [reference, setReference] = useState("");
  const [notes, setNotes] = useState("");
  const [cart, setCart] = useState<CartLine[]>(
    initialChoice && !isMonthly(initialChoice.frequency) ? [toCartLine(initialChoice)] : [],
  );

  const choices = useQuery<PaymentChoice>(
    "payments.choices",
    { yearId: year.id, classId: Number(classId), enrollmentId: enrollmentId ? Number(enrollmentId) : null },
    [refreshKey],
    classId !== "",
  );
  const months = useQuery<MonthRow>("payments.months", { yearId: year.id }, [refreshKey]);
  const paidMonths = useQuery<string>(
    "payments.paidMonths",
    { yearId: year.id, enrollmentId: Number(enrollmentId) },
    [refreshKey],
    enrollmentId !== "",
  );

  const classPupils = pupils.filter((pupil) => String(pupil.class_id) === classId);
  const fees = choices.rows.filter((choice) => choice.kind === "fee");
  const activities = choices.rows.filter((choice) => choice.kind === "activity");
  const inCart = (key: string) => cart.some((line) => line.selectionKey === key);
  const paid = new Set(paidMonths.rows);
  const monthText = (month: string) => capitalized(months.rows.find((row) => row.month === month)?.label ?? month);
  const total = cartTotal(cart);

  const chooseClass = (value: string) => {
    setClassId(value);
    setEnrollmentId("");
    setCart([]);
  };
  const choosePupil = (value: string) => {
    setEnrollmentId(value);
    setCart(keepForAnotherPupil);
  };
  const chooseMethod = (value: string) => {
    setMethod(value);
    if (value !== "Mobile Money") setMobileOperator("");
  };
  const toggle = (choice: PaymentChoice, month = "") => setCart((current) => toggleCartLine(current, choice, month));

  const save = async () => {
    try {
      const recorded = await invokeHost<RecordedPayment>("payments.record", {
        yearId: year.id,
        classId: classId ? Number(classId) : null,
        enrollmentId: enrollmentId ? Number(enrollmentId) : null,
        paymentDate,
        method,
        mobileOperator,
        reference,
        notes,
        lines: cart.map((line) => ({ key: line.key, periodMonth: line.periodMonth, amount: line.amount })),
      });
      onSaved(recorded);
    } catch (error) {
      notify(errorText(error, "Enregistrement du paiement impossible."), "error");
    }
  };

  const toggleButton = (choice: PaymentChoice) => (
    <Button type="button" variant="secondary" className="button secondary quick-fee-button" onClick={() => toggle(choice)}>
      {inCart(selectionKey(choice)) ? "Retirer du reçu" : "Ajouter · " + formatAriary(choice.amount)}
    </Button>
  );

  const monthGrid = (choice: PaymentChoice) =>
    enrollmentId === "" ? (
      <p className="payment-card-hint">Sélectionnez d’abord l’élève pour afficher les mois.</p>
    ) : (
      <div className="month-payment-grid">
        {months.rows.map(({ month, label }) => {
          const key = selectionKey(choice, month);
          const alreadyPaid = paid.has(key);
          const chosen = inCart(key);
          return (
            <button
              key={month}
              type="button"
              className={chosen ? "selected" : ""}
              disabled={alreadyPaid}
              onClick={() => toggle(choice, month)}
            >
              <span>{capitalized(label)}</span>
              <small>{alreadyPaid ? "Déjà payé" : chosen ? "Sélectionné" : formatAriary(choice.amount)}</small>
            </button>
          );
        })}
      </div>
    );

  return (
    <FormModal
      wide
      className="payment-form"
      title="Enregistrer un paiement"
      subtitle="Sélection rapide des frais de la classe, comme dans une vente flash."
      onClose={onClose}
      onSubmit={save}
      submitText="Enregistrer le paiement"
      submitDisabled={total <= 0}
    >
      <div className="form-grid compact">
        <ClassPicker name="class_id" required value={classId} onValue={chooseClass} choices={classes} />
        <SelectField
          label="Élève"
          name="enrollment_id"
          required
          disabled={classId === ""}
          value={enrollmentId}
          onValue={choosePupil}
          placeholder="Sélectionner…"
          choices={classPupils}
        />
        <TextField
          label="Date du paiement"
          name="payment_date"
          type="date"
          required
          value={paymentDate}
          onValue={setPaymentDate}
        />
      </div>

      <Card
        title="Frais à encaisser"
        subtitle="Cliquez sur un frais. Pour un frais mensuel, cliquez directement sur le mois concerné : le montant est ajouté automatiquement."
      >
        {classId === "" ? (
          <EmptyState title="Choisissez d’abord une classe" />
        ) : choices.rows.length === 0 ? (
          <EmptyState
            title="Aucun frais disponible"
            text="Créez un type de frais pour cette classe ou inscrivez l’élève à une activité."
          />
        ) : (
          <div className="payment-choice-area">
            <div className="payment-fee-cards">
              {fees.map((choice) => (
                <article
                  key={choice.key}
                  className={inCart(selectionKey(choice)) ? "payment-fee-card selected" : "payment-fee-card"}
                >
                  <strong>{choice.label}</strong>
                  <span className="payment-card-meta">{frequencyText(choice.frequency)}</span>
                  <span className="payment-card-amount">{formatAriary(choice.amount)}</span>
                  {isMonthly(choice.frequency) ? monthGrid(choice) : toggleButton(choice)}
                </article>
              ))}
            </div>
            {activities.length > 0 ? (
              <>
                <h3 className="payment-subtitle">Activités parascolaires de l’élève</h3>
                <div className="payment-fee-cards">
                  {activities.map((choice) => (
                    <article
                      key={choice.key}
                      className={
                        inCart(selectionKey(choice)) ? "payment-fee-card activity selected" : "payment-fee-card activity"
                      }
                    >
                      <strong>{choice.label}</strong>
                      <span className="payment-card-meta">Activité parascolaire</span>
                      <span className="payment-card-amount">{formatAriary(choice.amount)}</span>
                      {toggleButton(choice)}
                    </article>
                  ))}
                </div>
              </>
            ) : null}
          </div>
        )}
      </Card>

      {cart.length > 0 ? (
        <div className="payment-cart">
          <h3>Facture en préparation</h3>
          {cart.map((line) => (
            <div key={line.selectionKey} className="payment-cart-line">
              <div className="payment-cart-label">
                <strong>{line.label}</strong>
                <small>
                  {line.periodMonth ? monthText(line.periodMonth) : line.kind === "activity" ? "Activité" : "Frais scolaire"}
                </small>
              </div>
              <Field label="Montant (Ar)">
                <TextInput
                  type="number"
                  min={1}
                  step={1}
                  value={line.amount}
                  onChange={(event) => setCart((current) => setCartLineAmount(current, line.selectionKey, event.target.value))}
                />
              </Field>
              <button
                type="button"
                className="remove-payment-line"
                title="Retirer"
                aria-label={"Retirer " + line.label}
                onClick={() => setCart((current) => removeCartLine(current, line.selectionKey))}
              >
                <Trash2 size={17} aria-hidden="true" />
              </button>
            </div>
          ))}
        </div>
      ) : null}

      <div className="payment-total">
        <span>Montant total à encaisser</span>
        <strong>{formatAriary(total)}</strong>
      </div>

      <div className="form-grid">
        <SelectField label="Mode" name="method" value={method} onValue={chooseMethod} choices={paymentMethods} />
        {method === "Mobile Money" ? (
          <SelectField
            label="Opérateur Mobile Money"
            name="mobile_operator"
            required
            value={mobileOperator}
            onValue={setMobileOperator}
            placeholder="Sélectionner…"
            choices={mobileOperators}
          />
        ) : null}
        <TextField label="Référence" name="reference" value={reference} onValue={setReference} />
        <TextField label="Note" name="notes" value={notes} onValue={setNotes} />
      </div>

    </FormModal>
  );
}
