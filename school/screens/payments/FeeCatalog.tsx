import { memo, useState } from "react";
import { Card, EmptyState, SearchBox, formatAriary } from "../../../shell/kit";
import { feeChoice } from "./paymentCart";
import type { FeeTypeRow, PaymentChoice, PaymentClass } from "./paymentTypes";

export type FeeCatalogProps = {
  classes: PaymentClass[];
  feeTypes: FeeTypeRow[];
  onPick: (classId: number, choice: PaymentChoice) => void;
};

const frequencyText = (frequency: string) =>
  frequency === "mensuel" ? "Frais mensuel" : frequency === "trimestriel" ? "Frais trimestriel" : "Paiement unique";

// The fee types of each class; a card starts a payment for that class and fee. It is drawn again
// only when its rows change, not at each key typed in the receipts search.
export const FeeCatalog = memo(function FeeCatalog({ classes, feeTypes, onPick }: FeeCatalogProps) {
  const [search, setSearch] = useState("");
  const wanted = search.trim().toLowerCase();
  const shown = classes.filter((row) => (row.name + " " + (row.room ?? "")).toLowerCase().includes(wanted));

  return (
    <Card
      title="Frais disponibles par classe"
      subtitle="Chaque carte reprend le montant et la fréquence propres à la classe. Cliquez sur une carte pour commencer rapidement un encaissement."
      actions={<SearchBox value={search} onChange={setSearch} placeholder="Rechercher une classe ou une salle…" />}
    >
      {shown.length === 0 ? (
        <EmptyState title="Aucune classe ne correspond à la recherche" />
      ) : (
        <div className="fee-class-groups">
          {shown.map((row) => {
            const fees = feeTypes.filter((fee) => fee.class_id === row.id);
            return (
              <section key={row.id} className="fee-class-group">
                <header>
                  <h3>{row.name}</h3>
                  <small>{(row.room ? "Salle " + row.room + " · " : "") + fees.length + " type(s) de frais"}</small>
                </header>
                {fees.length === 0 ? (
                  <p className="fee-class-empty">Aucun frais configuré pour cette classe.</p>
                ) : (
                  <div className="fee-catalog-grid">
                    {fees.map((fee) => (
                      <button
                        key={fee.id}
                        type="button"
                        className="fee-catalog-card"
                        onClick={() => onPick(row.id, feeChoice(fee))}
                      >
                        <strong>{fee.name}</strong>
                        <span>{frequencyText(fee.frequency)}</span>
                        <b>{formatAriary(fee.amount)}</b>
                        <small>{fee.frequency === "mensuel" ? "Choisir l’élève et le mois" : "Encaisser"}</small>
                      </button>
                    ))}
                  </div>
                )}
              </section>
            );
          })}
        </div>
      )}
    </Card>
  );
});
