// The side bar's screens in their order, and the hubs: each with its first tab and its other tabs.
// Shared by the benchmarks that go over the screens.
export const sidebarScreens = [
  "Tableau de bord",
  "Paramètres de l’école",
  "Années scolaires",
  "Événements de l’école",
  "Classes & Prof & Matière",
  "Activités para-scolaires",
  "Emploi du temps",
  "Élèves & inscriptions",
  "Présences et absences",
  "Saisies des Notes & Création Bulletin",
  "Délivrance certificat",
  "Paiements",
  "Galerie des photos",
  "Taux sociaux & fiscaux",
];

export const hubTabs = [
  ["Classes & Prof & Matière", "CLASSE", ["PROF", "MATIÈRES"]],
  ["Saisies des Notes & Création Bulletin", "SAISIES DES NOTES", ["CRÉATION BULLETIN"]],
  ["Paiements", "Paiements frais de scolarité", ["Paiement des personnels", "Dépenses diverses", "Comptabilité générale"]],
];
