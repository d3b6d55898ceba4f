// The Annecy example's file made from a geolocated DVF file: a small file in the published
// layout, written here with sales to keep and sales to leave out, gives exactly the expected
// rows; any other layout is refused with a message that names what is missing.
#include "interface/guide/dvf_preparation.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "interface/shell/core/errors.h"

namespace kelvora {
namespace {

// The columns of the geolocated edition, in their published order.
const QStringList kColumns =
    QString::fromLatin1(
        "id_mutation,date_mutation,numero_disposition,nature_mutation,valeur_fonciere,adresse_numero,"
        "adresse_suffixe,adresse_nom_voie,adresse_code_voie,code_postal,code_commune,nom_commune,"
        "code_departement,ancien_code_commune,ancien_nom_commune,id_parcelle,ancien_id_parcelle,numero_"
        "volume,"
        "lot1_numero,lot1_surface_carrez,lot2_numero,lot2_surface_carrez,lot3_numero,lot3_surface_carrez,"
        "lot4_numero,lot4_surface_carrez,lot5_numero,lot5_surface_carrez,nombre_lots,code_type_local,type_"
        "local,"
        "surface_reelle_bati,nombre_pieces_principales,code_nature_culture,nature_culture,"
        "code_nature_culture_speciale,nature_culture_speciale,surface_terrain,longitude,latitude")
        .split(u',');

struct Row {
  const char* id;
  const char* date;
  const char* nature;
  const char* value;
  const char* commune;
  const char* type;  // type_local
  const char* built;
  const char* rooms;
  const char* parcel;
  const char* culture;
  const char* land;
  const char* lon;
  const char* lat;
};

QByteArray dvfFile(const std::vector<Row>& rows) {
  QStringList lines = {kColumns.join(u',')};
  for (const Row& r : rows) {
    QStringList cells(kColumns.size());
    const auto set = [&](const char* column, const char* value) {
      cells[kColumns.indexOf(QString::fromLatin1(column))] = QString::fromUtf8(value);
    };
    set("id_mutation", r.id);
    set("date_mutation", r.date);
    set("numero_disposition", "000001");
    set("nature_mutation", r.nature);
    set("valeur_fonciere", r.value);
    set("adresse_numero", "12");
    set("adresse_nom_voie", "\"RUE DU LAC, BÂT. B\"");
    set("code_postal", "74000");
    set("code_commune", r.commune);
    set("nom_commune", "Annecy");
    set("code_departement", "74");
    set("id_parcelle", r.parcel);
    set("type_local", r.type);
    set("code_type_local", *r.type ? "1" : "");
    set("surface_reelle_bati", r.built);
    set("nombre_pieces_principales", r.rooms);
    set("nature_culture", r.culture);
    set("surface_terrain", r.land);
    set("longitude", r.lon);
    set("latitude", r.lat);
    lines << cells.join(u',');
  }
  return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

TEST(DvfPreparation, KeepsTheSalesOfOneDwellingInAnnecyIn2024) {
  const QByteArray file = dvfFile({
      // An apartment with a cellar and a parking space: two outbuildings.
      {"2024-1", "2024-03-15", "Vente", "285000.0", "74010", "Appartement", "62.0", "3.0", "74010000AB0001",
       "", "", "6.126543", "45.899012"},
      {"2024-1", "2024-03-15", "Vente", "285000.0", "74010", "Dépendance", "", "0.0", "74010000AB0001", "",
       "", "6.126543", "45.899012"},
      {"2024-1", "2024-03-15", "Vente", "285000.0", "74010", "Dépendance", "", "0.0", "74010000AB0001", "",
       "", "6.126543", "45.899012"},
      // A house whose land is repeated on its row and its garage's, plus a second parcel.
      {"2024-2", "2024-11-02", "Vente", "612500.5", "74010", "Maison", "140", "6", "74010000CD0002", "sols",
       "520", "6.0951", "45.9149"},
      {"2024-2", "2024-11-02", "Vente", "612500.5", "74010", "Dépendance", "", "0", "74010000CD0002", "sols",
       "520", "6.0951", "45.9149"},
      {"2024-2", "2024-11-02", "Vente", "612500.5", "74010", "", "", "", "74010000CD0003", "jardins", "300",
       "6.0952", "45.9150"},
      // Left out: a gift, two dwellings, a dwelling with a shop, another commune, another year, no
      // price, no position, no dwelling at all.
      {"2024-3", "2024-05-01", "Donation", "200000", "74010", "Appartement", "50", "2", "P3", "", "", "6.12",
       "45.90"},
      {"2024-4", "2024-06-01", "Vente", "500000", "74010", "Appartement", "50", "2", "P4", "", "", "6.12",
       "45.90"},
      {"2024-4", "2024-06-01", "Vente", "500000", "74010", "Appartement", "45", "2", "P4", "", "", "6.12",
       "45.90"},
      {"2024-5", "2024-06-02", "Vente", "400000", "74010", "Appartement", "50", "2", "P5", "", "", "6.12",
       "45.90"},
      {"2024-5", "2024-06-02", "Vente", "400000", "74010", "Local industriel. commercial ou assimilé", "80",
       "0", "P5", "", "", "6.12", "45.90"},
      {"2024-6", "2024-06-03", "Vente", "300000", "74011", "Maison", "90", "4", "P6", "sols", "400", "6.05",
       "45.95"},
      {"2023-7", "2023-12-28", "Vente", "300000", "74010", "Maison", "90", "4", "P7", "sols", "400", "6.05",
       "45.95"},
      {"2024-8", "2024-07-03", "Vente", "", "74010", "Appartement", "30", "1", "P8", "", "", "6.12", "45.90"},
      {"2024-9", "2024-07-04", "Vente", "150000", "74010", "Appartement", "30", "1", "P9", "", "", "", ""},
      {"2024-10", "2024-07-05", "Vente", "90000", "74010", "", "", "", "P10", "terres", "2000", "6.1",
       "45.9"},
      // A one-room flat at the end of the year, its position at exact halves of a hundredth
      // (6.125 and 45.875 are exact in binary): to the even hundredth.
      {"2024-11", "2024-12-30", "Vente sur adjudication", "1", "74010", "Appartement", "18", "1", "P11", "",
       "", "6.125", "45.875"},
      {"2024-12", "2024-12-31", "Vente", "99000", "74010", "Appartement", "18", "1", "P12", "", "", "6.125",
       "45.875"},
  });
  const PreparedDvf prepared = prepareDvf(file);
  EXPECT_EQ(prepared.sales, 3);
  EXPECT_EQ(
      QString::fromUtf8(prepared.csv),
      QStringLiteral("mois_vente,type_logement,surface_m2,pieces,terrain_m2,dependances,latitude,longitude,"
                     "prix_euros\n"
                     "2024-03,Appartement,62,3,,2,45.90,6.13,285000\n"
                     "2024-11,Maison,140,6,820,1,45.91,6.10,612500.5\n"
                     "2024-12,Appartement,18,1,,0,45.88,6.12,99000\n"));
  // Nothing that points at a person or a place finer than the kilometre.
  for (const char* absent : {"RUE", "74010000", "2024-1,", "74000"})
    EXPECT_FALSE(prepared.csv.contains(absent)) << absent;
}

TEST(DvfPreparation, AnyOtherLayoutIsRefusedNamingWhatIsMissing) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "Le fichier est vide : il y manque l’en-tête des DVF géolocalisées"},
      {"compressed", QByteArray("\x1f\x8b\x08\x00", 4), "Ce fichier est compressé (gzip)"},
      {"raw edition",
       "Identifiant de document|Reference document|1 Articles CGI|Date mutation|Nature mutation|Valeur "
       "fonciere|"
       "Code commune|Type local\n|||03/01/2024|Vente|185000,00|10|Appartement\n",
       "Ce fichier est l’édition brute des DVF (colonnes séparées par « | »), sans positions. Il y manque "
       "les "
       "colonnes « id_mutation », « date_mutation »"},
      {"no positions",
       "id_mutation,date_mutation,nature_mutation,valeur_fonciere,code_commune,type_local,surface_reelle_"
       "bati,"
       "nombre_pieces_principales,surface_terrain\n2024-1,2024-01-03,Vente,1,74010,Maison,1,1,\n",
       "Ce fichier n’est pas l’édition géolocalisée des DVF. Il y manque les colonnes « longitude », "
       "« latitude ». Choisissez le fichier CSV des DVF géolocalisées du département ou de la commune."},
      {"another file", "fruit;sucre_brix;acidite_ph\ncitron;5,9;2,4\n",
       "Ce fichier n’est pas l’édition géolocalisée des DVF. Il y manque les colonnes « id_mutation »"},
      {"nothing to keep",
       dvfFile({{"2024-6", "2024-06-03", "Vente", "300000", "74011", "Maison", "90", "4", "P6", "sols", "400",
                 "6.05", "45.95"}}),
       "Aucune vente d’un seul logement à Annecy (code commune 74010) en 2024 dans ce fichier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      prepareDvf(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const KelvoraError& e) {
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
  }
}

}  // namespace
}  // namespace kelvora
